// The Explore view's figures, measured in headless Chromium on this machine
// (a benchmark, not a test): from a slider's input event to the picture
// drawn (the page's own performance.measure('explore-update')), one update
// at a time and while a drag sends an input every 16 ms, and the CPU the
// page uses while nothing changes.
//
//   node web/tests/explore_bench.mjs [build-web/page]
import { readdirSync, readFileSync } from 'node:fs';

import { launchBrowser, servePage } from './harness.mjs';

const pageDir = process.argv[2] ?? 'build-web/page';
const kSteps = Number(process.env.EXPLORE_BENCH_STEPS ?? 40);

const server = await servePage(pageDir);
const chromium = await launchBrowser();

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
const ms = (value) => `${value.toFixed(1)} ms`;

// CPU ticks of the browser and every process below it, by process.
function browserTicks() {
  const root = chromium.browser.process().pid;
  const parents = new Map();
  const times = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      times.set(Number(entry), Number(fields[11]) + Number(fields[12]));
    } catch {
      // the process has gone
    }
  }
  const ticks = new Map();
  for (const [pid, time] of times) {
    for (let p = pid; p > 1; p = parents.get(p) ?? 0) {
      if (p === root) {
        ticks.set(pid, time);
        break;
      }
    }
  }
  return ticks;
}

// CPU seconds between two samples, over the processes alive in both.
function cpuSecondsBetween(before, after) {
  let ticks = 0;
  for (const [pid, time] of after) {
    if (before.has(pid)) ticks += time - before.get(pid);
  }
  return ticks / 100;  // USER_HZ
}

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
const cdp = await page.createCDPSession();
await cdp.send('Performance.enable');
const task = async () => (await cdp.send('Performance.getMetrics')).metrics
  .find((m) => m.name === 'TaskDuration').value;
await new Promise((resolve) => setTimeout(resolve, 500));
const [task0, cpu0, wall0] = [await task(), browserTicks(), performance.now()];
await new Promise((resolve) => setTimeout(resolve, 5000));
const [task1, cpu1, wall1] = [await task(), browserTicks(), performance.now()];
const wall = (wall1 - wall0) / 1000;
console.log(`CPU while nothing changes (5 s, share of one core): page ` +
  `${((100 * (task1 - task0)) / wall).toFixed(2)} %, browser ${((100 * cpuSecondsBetween(cpu0, cpu1)) / wall).toFixed(2)} %`);

await chromium.close();
await server.close();
