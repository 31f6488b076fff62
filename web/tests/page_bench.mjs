// The page's figures, measured in headless Chromium on this machine (a
// benchmark, not a test): page load to the first prompt, the last cell key
// to the finished picture, and the CPU the page uses while it waits for a key.
//
//   node web/tests/page_bench.mjs [build-web/page] [build/diffraction-render]
import { idleCpu, median, ms } from './bench_measures.mjs';
import {
  endedText, launchBrowser, openPage, press, servePage, type, waitForBarrier, waitForIdle,
} from './harness.mjs';

const pageDir = process.argv[2] ?? 'build-web/page';
const kRounds = 7;

const server = await servePage(pageDir);
const chromium = await launchBrowser();

const loads = [];
for (let round = 0; round < kRounds; ++round) {
  const page = await openPage(chromium.browser, server.url);
  loads.push(await page.evaluate(() => window.diffractionPage.timing.firstPrompt));
  await page.close();
}
console.log(`page load to the first prompt: median ${ms(median(loads))}, ` +
  `slowest ${ms(Math.max(...loads))} (${kRounds} loads, navigation start to the prompt)`);

for (const preset of ['open', 'double-slit', 'closed']) {
  const shown = [];
  const painted = [];
  for (let round = 0; round < kRounds; ++round) {
    const page = await openPage(chromium.browser, server.url);
    await type(page, '100 50');
    await press(page, 'Enter');
    await waitForBarrier(page);
    const keys = await page.evaluate((name) => {
      const option = [...document.getElementById('preset').options].find((o) => o.value === name);
      return option ? name : null;
    }, preset);
    if (!keys) throw new Error(`no preset ${preset}`);
    // 399 keys typed ahead, then the last one pressed as a key.
    await page.evaluate((name) => {
      const all = window.diffractionPage.presetKeys(name);
      window.diffractionPage.typeCellKeys(all.slice(0, 399));
    }, preset);
    await waitForIdle(page);
    const last = await page.evaluate((name) => window.diffractionPage.presetKeys(name)[399], preset);
    await page.evaluate(() => {
      window.diffractionPage.timing.painted = null;
    });
    await page.keyboard.press(last === ' ' ? 'Space' : 'Digit3');
    await waitForIdle(page);
    const figures = await page.evaluate(() => new Promise((resolve) => {
      const { timing } = window.diffractionPage;
      requestAnimationFrame(() => resolve({
        shown: (timing.ended ?? timing.lastWait) - timing.lastKey,
        painted: performance.now() - timing.lastKey,
      }));
    }));
    shown.push(figures.shown);
    painted.push(figures.painted);
    await page.close();
  }
  console.log(`last key to finished picture, preset ${preset}: median ${ms(median(shown))} ` +
    `(slowest ${ms(Math.max(...shown))}); to the next frame ${ms(median(painted))}`);
}

const page = await openPage(chromium.browser, server.url);
const atPrompt = await idleCpu(chromium, page, 5);
await type(page, '100 50');
await press(page, 'Enter');
await type(page, ' #'.repeat(50));
await waitForIdle(page);
const inEditor = await idleCpu(chromium, page, 5);
await page.evaluate(() => window.diffractionPage.typeCellKeys(' '.repeat(300)));
await waitForIdle(page);
const atEnd = await idleCpu(chromium, page, 5);
await type(page, 'k');
await endedText(page);
const ended = await idleCpu(chromium, page, 5);
const cpu = (c) => `page ${c.page.toFixed(2)} %, browser ${c.browser.toFixed(2)} %`;
console.log(`CPU while waiting for a key (5 s each, share of one core): at the prompt ${cpu(atPrompt)}; ` +
  `in the editor ${cpu(inEditor)}; for "k" ${cpu(atEnd)}; after the end ${cpu(ended)}`);

await chromium.close();
await server.close();
