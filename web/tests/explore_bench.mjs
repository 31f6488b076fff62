// The Explore view's figures, measured in headless Chromium on this machine
// (a benchmark, not a test): from a slider's input event to the pictures
// drawn (the page's own performance.measure('explore-update')), one update
// at a time, while a drag sends an input every 16 ms, and as a user steps
// the slider from the keyboard (one arrow press every 150 ms); the moving
// wave's frames (performance.measure('explore-frame')); and the CPU the page
// uses while nothing changes.
//
//   node web/tests/explore_bench.mjs [build-web/page]
import { idleCpu, median, ms, percentile } from './bench_measures.mjs';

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
      slider.value = String(start + k);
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
      slider.value = String(start + (k % 40));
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
      `(p95 ${ms(percentile(single, 95))}, ${single.length} updates; in the worker ` +
      `${ms(worker)}); dragging: ${drag.drawn.length} of ${drag.inputs} positions drawn, ` +
      `median ${ms(median(drag.drawn))}, p95 ${ms(percentile(drag.drawn, 95))}`);
    await page.close();
  }
}

// The keyboard: an arrow press every 150 ms on the wavelength slider, every
// cell open, in a larger window.
{
  const page = await chromium.browser.newPage();
  await page.setViewport({ width: 1400, height: 1000 });
  await page.goto(`${server.url}?view=explore&preset=open&wavelength=100&distance=50`,
    { waitUntil: 'load' });
  await page.waitForFunction(() => window.diffractionExplore?.settled());
  await page.focus('#wavelength-slider');
  await page.evaluate(() => performance.clearMeasures('explore-update'));
  for (let k = 0; k < kSteps; ++k) {
    await page.keyboard.press('ArrowLeft');
    await new Promise((resolve) => setTimeout(resolve, 150));
  }
  await page.waitForFunction(() => window.diffractionExplore.settled());
  const updates = await page.evaluate(() =>
    performance.getEntriesByName('explore-update').map((entry) => entry.duration));
  const worker = median((await page.evaluate(() => window.diffractionExplore.workerTimes()))
    .slice(-updates.length));
  console.log(`keyboard, every cell open, 1400x1000: median ${ms(median(updates))}, p95 ` +
    `${ms(percentile(updates, 95))} (${updates.length} updates; in the worker ${ms(worker)})`);
  await page.close();
}

// The moving wave for three seconds, every cell open and the double slit.
for (const preset of ['open', 'double-slit']) {
  const page = await open(`preset=${preset}&wavelength=4&distance=25`);
  if (await page.$('#explore-play')) {
    await page.evaluate(() => performance.clearMeasures('explore-frame'));
    await page.click('#explore-play');
    await new Promise((resolve) => setTimeout(resolve, 3000));
    await page.click('#explore-play');
    const frames = await page.evaluate(() =>
      performance.getEntriesByName('explore-frame').map((entry) => entry.duration));
    console.log(`${preset}, playing: ${frames.length} frames in 3 s, median ` +
      `${ms(median(frames))}, p95 ${ms(percentile(frames, 95))}`);
  }
  await page.close();
}

const page = await open('preset=double-slit&wavelength=4&distance=25');
const idle = await idleCpu(chromium, page, 5);
console.log(`CPU while nothing changes (5 s, share of one core): page ` +
  `${idle.page.toFixed(2)} %, browser ${idle.browser.toFixed(2)} %`);

await chromium.close();
await server.close();
