// The Explore view's figures, measured in headless Chromium on this machine
// (a benchmark, not a test): from a slider's input event to the picture
// drawn (the page's own performance.measure('explore-update')), one update
// at a time and while a drag sends an input every 16 ms, and the CPU the
// page uses while nothing changes.
//
//   node web/tests/explore_bench.mjs [build-web/page]
import { idleCpu, median, ms } from './bench_measures.mjs';

import { launchBrowser, servePage } from './harness.mjs';

const pageDir = process.argv[2] ?? 'build-web/page';
const kSteps = Number(process.env.EXPLORE_BENCH_STEPS ?? 40);

const server = await servePage(pageDir);
const chromium = await launchBrowser();

async function open(query) {
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 1366, height: 768 });
  await page.goto(`${server.url}?view=explore&${query}`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.diffractionExplore?.settled());
  return page;
}

// One slider position after another, each waited for.
async function oneAtATime(page) {
  return page.evaluate(async (steps) => {
    const slider = document.getElementById('wavelength-slider');
    performance.clearMeasures('explore-update');
    const start = Number(slider.value);
    for (let k = 1; k <= steps; ++k) {
      slider.value = String(start + 0.05 * k);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
      while (!window.diffractionExplore.settled()) {
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
    }
    return performance.getEntriesByName('explore-update').map((entry) => entry.duration);
  }, kSteps);
}

// A drag: an input every 16 ms for two seconds; stale positions are dropped.
async function dragging(page) {
  return page.evaluate(async () => {
    const slider = document.getElementById('wavelength-slider');
    performance.clearMeasures('explore-update');
    const start = Number(slider.value);
    let inputs = 0;
    for (let k = 1; k <= 125; ++k) {
      slider.value = String(start + 0.05 * k);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
      inputs += 1;
      await new Promise((resolve) => setTimeout(resolve, 16));
    }
    while (!window.diffractionExplore.settled()) await new Promise((r) => setTimeout(r, 5));
    const drawn = performance.getEntriesByName('explore-update').map((entry) => entry.duration);
    return { inputs, drawn };
  });
}

for (const preset of ['open', 'double-slit']) {
  for (const model of ['instant', 'intensity']) {
    const page = await open(`preset=${preset}&wavelength=4&distance=25&model=${model}`);
    const single = await oneAtATime(page);
    const worker = median((await page.evaluate(() => window.diffractionExplore.workerTimes()))
      .slice(-single.length));
    const drag = await dragging(page);
    console.log(`${preset}, ${model}: one at a time median ${ms(median(single))} ` +
      `(slowest ${ms(Math.max(...single))}, ${single.length} updates; in the worker ` +
      `${ms(worker)}); dragging: ${drag.drawn.length} of ${drag.inputs} positions drawn, ` +
      `median ${ms(median(drag.drawn))}`);
    await page.close();
  }
}

const page = await open('preset=double-slit&wavelength=4&distance=25');
const idle = await idleCpu(chromium, page, 5);
console.log(`CPU while nothing changes (5 s, share of one core): page ` +
  `${idle.page.toFixed(2)} %, browser ${idle.browser.toFixed(2)} %`);

await chromium.close();
await server.close();
