// What each view of the page fetches, and how long it takes to be ready,
// served from a local server and opened as a file (a benchmark, not a test):
// the files each view asks for and their sizes, and the time from navigation
// to the Run view's first prompt or the Explore view's first picture.
//
//   node web/tests/page_fetch_bench.mjs [build-web/page]
import { statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

import { median, ms } from './bench_measures.mjs';
import { launchBrowser, servePage } from './harness.mjs';

const pageDir = resolve(process.argv[2] ?? 'build-web/page');
const kRounds = 5;

const kViews = {
  run: { query: '?view=run', ready: () => window.diffractionPage?.timing.firstPrompt != null },
  explore: { query: '?view=explore', ready: () => window.diffractionExplore?.settled() === true },
};

// One load of a view: the time from navigation to ready, and, with `list`,
// the page's files it asked for (its worker's too; the worker then waits
// for the debugger to attach, so those loads are not timed).
async function loadOnce(browser, base, view, list) {
  const page = await browser.newPage();
  const files = new Set();
  if (list) {
    const cdp = await page.createCDPSession();
    const watch = async (session) => {
      session.on('Network.requestWillBeSent', ({ request }) => {
        if (request.url.startsWith('blob:')) return;
        files.add(request.url.split('?')[0].split('/').pop() || 'index.html');
      });
      await session.send('Network.enable').catch(() => {});
    };
    await watch(cdp);
    cdp.on('Target.attachedToTarget', async ({ sessionId }) => {
      const session = cdp.connection().session(sessionId);
      if (!session) return;
      await watch(session);
      await session.send('Runtime.runIfWaitingForDebugger').catch(() => {});
    });
    await cdp.send('Target.setAutoAttach',
      { autoAttach: true, waitForDebuggerOnStart: true, flatten: true });
  }
  await page.goto(`${base}${kViews[view].query}`, { waitUntil: 'load' });
  await page.waitForFunction(kViews[view].ready, { timeout: 60000 });
  const readyMs = await page.evaluate(() => performance.now());
  await page.close();
  return { files: [...files].map((name) => [name, statSync(join(pageDir, name)).size]), readyMs };
}

const server = await servePage(pageDir);
const chromium = await launchBrowser();
const bases = { served: server.url, file: pathToFileURL(`${pageDir}/index.html`).href };
for (const [how, base] of Object.entries(bases)) {
  for (const view of Object.keys(kViews)) {
    const times = [];
    let files = null;
    try {
      for (let round = 0; round < kRounds; ++round) {
        times.push((await loadOnce(chromium.browser, base, view, false)).readyMs);
      }
      files = (await loadOnce(chromium.browser, base, view, true)).files;
    } catch (error) {
      console.log(`${how} ${view}: not ready (${String(error).split('\n')[0]})`);
      continue;
    }
    const total = files.reduce((sum, [, bytes]) => sum + bytes, 0);
    const list = [...files].sort((a, b) => b[1] - a[1]).map(([name, bytes]) =>
      `${name} ${(bytes / 1024).toFixed(1)}`).join(', ');
    console.log(`${how} ${view}: ready in ${ms(median(times))} (median of ${kRounds}); ` +
      `${(total / 1024).toFixed(1)} KiB fetched: ${list}`);
  }
}
await chromium.close();
await server.close();
