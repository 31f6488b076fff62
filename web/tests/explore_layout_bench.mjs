// The Explore view's layout and what a screen reader hears, as figures (a
// measurement, not a test): at each window size, where the focused slider
// and the map are after an arrow press, the grid's smallest cell and the
// focus ring's contrast on an open and a closed cell; and the live regions'
// announcements while the wavelength slider is stepped 30 times, one press
// every 150 ms.
//
//   node web/tests/explore_layout_bench.mjs [build-web/page]
import { launchBrowser, servePage } from './harness.mjs';

const pageDir = process.argv[2] ?? 'build-web/page';
const server = await servePage(pageDir);
const chromium = await launchBrowser();
const kMap = '#explore-intensity-map, #explore-map';

function contrast(first, second) {
  const luminance = (css) => {
    const [r, g, b] = css.match(/[\d.]+/g).slice(0, 3).map(Number).map((c) => {
      const s = c / 255;
      return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [a, b] = [luminance(first), luminance(second)].sort((x, y) => y - x);
  return (a + 0.05) / (b + 0.05);
}

async function open(viewport) {
  const page = await chromium.browser.newPage();
  await page.setViewport(viewport);
  await page.goto(`${server.url}?view=explore&preset=double-slit`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.diffractionExplore?.settled());
  return page;
}

const span = (page, selector) => page.$eval(selector, (element) => {
  const box = element.getBoundingClientRect();
  return `${Math.round(box.top)}–${Math.round(box.bottom)}`;
});

for (const viewport of [{ width: 1000, height: 700 }, { width: 1093, height: 614 },
  { width: 1024, height: 768 }, { width: 390, height: 844 }, { width: 320, height: 640 }]) {
  const page = await open(viewport);
  await page.focus('#wavelength-slider');
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => window.diffractionExplore.settled());
  const slider = await span(page, '#wavelength-slider');
  const map = await span(page, kMap);
  const cell = await page.$$eval('#barrier-grid button.cell', (cells) => cells.reduce((least, c) => Math.min(least,
    c.getBoundingClientRect().width, c.getBoundingClientRect().height), Infinity));
  const rings = [];
  for (const open of [false, true]) {
    await page.focus('button.cell[tabindex="0"]');
    const colours = await page.evaluate((wanted) => {
      const cells = [...document.querySelectorAll('#barrier-grid button.cell')];
      const target = cells.find((c) => (c.getAttribute('aria-pressed') === 'true') === wanted);
      target.focus();
      const style = getComputedStyle(target);
      return [style.outlineColor, style.backgroundColor];
    }, open);
    rings.push(`${open ? 'open' : 'closed'} ${contrast(...colours).toFixed(2)}:1`);
  }
  console.log(`${viewport.width}x${viewport.height}: slider y ${slider}, map y ${map} of ` +
    `${viewport.height}; smallest cell ${cell.toFixed(1)} px; focus ring ${rings.join(', ')}`);
  await page.close();
}

const page = await open({ width: 1366, height: 768 });
await page.evaluate(() => {
  window.heard = { polite: 0, assertive: 0 };
  for (const region of document.querySelectorAll('#explore-view [role="status"], '
    + '#explore-view [role="alert"], #explore-view [aria-live]')) {
    const kind = region.getAttribute('role') === 'alert' ? 'assertive' : 'polite';
    new MutationObserver(() => {
      window.heard[kind] += 1;
    }).observe(region, { childList: true, characterData: true, subtree: true });
  }
});
await page.focus('#wavelength-slider');
for (let k = 0; k < 30; ++k) {
  await page.keyboard.press('ArrowRight');
  await new Promise((resolve) => setTimeout(resolve, 150));
}
await new Promise((resolve) => setTimeout(resolve, 1500));
const heard = await page.evaluate(() => window.heard);
console.log(`30 arrow presses on the wavelength slider: ${heard.polite} polite and ` +
  `${heard.assertive} assertive announcements`);

await chromium.close();
await server.close();
