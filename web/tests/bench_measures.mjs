// What the page's benchmarks measure alike: medians, and the CPU the page and
// the browser use while nothing happens.
import { readdirSync, readFileSync } from 'node:fs';

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// The value below which `share` percent of the values lie (nearest rank).
export function percentile(values, share) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((share / 100) * sorted.length) - 1)];
}

export const ms = (value) => `${value.toFixed(1)} ms`;

// CPU ticks of each process at or below `root`, by process.
function processTreeTicks(root) {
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

// The share of one core (in %) that the page's own tasks and the whole
// browser use over `seconds` in which nothing is asked of the page.
export async function idleCpu(chromium, page, seconds) {
  const root = chromium.browser.process().pid;
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const task = async () => (await cdp.send('Performance.getMetrics')).metrics
    .find((m) => m.name === 'TaskDuration').value;
  await new Promise((resolve) => setTimeout(resolve, 500));
  const [task0, cpu0, wall0] = [await task(), processTreeTicks(root), performance.now()];
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const [task1, cpu1, wall1] = [await task(), processTreeTicks(root), performance.now()];
  const wall = (wall1 - wall0) / 1000;
  return { page: (100 * (task1 - task0)) / wall, browser: (100 * cpuSecondsBetween(cpu0, cpu1)) / wall };
}
