// The page's folder. Opened as a file, with no server (a copy of the built
// folder, as a teacher hands it out on a stick, opened from disk in headless
// Chromium): the Run view runs the program to the renderer's picture and the
// Explore view computes the renderer's numbers, neither fetching a thing.
// Served: each view fetches its own module and not the other's.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import {
  canvasPixels, endedText, firstDifference, kFirstPrompt, launchBrowser, launchFirefox, pngPixels,
  press, renderPreset, requiredEnv, servePage, type, waitForBarrier, waitForIdle,
} from './harness.mjs';

let chromium = null;
let firefox = null;
let folder = null;
before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'diffraction page on a stick '));
  cpSync(requiredEnv('DIFFRACTION_WEB_PAGE_DIR'), folder, { recursive: true });
  chromium = await launchBrowser();
  if (process.env.DIFFRACTION_FIREFOX) firefox = await launchFirefox();
});
after(async () => {
  await chromium?.close();
  await firefox?.close();
  if (folder) rmSync(folder, { recursive: true, force: true });
});
// Chromium always, Firefox where the tests are given one.
const browsers = () => [['Chromium', chromium], ...(firefox ? [['Firefox', firefox]] : [])];

async function openFile(browser, query) {
  const page = await browser.browser.newPage();
  const problems = [];
  const requests = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
  });
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(`${pathToFileURL(join(folder, 'index.html')).href}${query}`, { waitUntil: 'load' });
  Object.assign(page, { problems, requests });
  return page;
}

test('opened as a file, the Run view runs the program to its picture', async (t) => {
  for (const [name, browser] of browsers()) await t.test(name, () => runFromFile(browser));
});

async function runFromFile(browser) {
  const page = await openFile(browser, '');
  await page.waitForFunction(() => window.diffractionPage?.timing.firstPrompt != null);
  assert.equal(await page.evaluate(() => window.diffractionPage.consoleText()), kFirstPrompt);
  await type(page, '4 25');
  await press(page, 'Enter');
  await waitForBarrier(page);
  await page.select('#preset', 'double-slit');
  await page.click('#type-preset');
  await waitForIdle(page);
  await type(page, 'k');
  assert.equal(await endedText(page), 'The run ended with exit status 0: "k" pressed');
  const expected = renderPreset('4', '25', 'double-slit');
  assert.equal(firstDifference(await canvasPixels(page), await pngPixels(page, expected)), null);
  // Nothing but the folder's own files, and nothing of the Explore view.
  assert.deepEqual(page.requests.filter((url) => !url.startsWith('file:') &&
    !url.startsWith('data:')), []);
  assert.ok(!page.requests.some((url) => /explore-(view|worker|module)/.test(url)),
    page.requests.join('\n'));
  assert.deepEqual(page.problems, []);
  await page.close();
}

test('opened as a file, the Explore view draws the renderer\'s numbers', async (t) => {
  for (const [name, browser] of browsers()) await t.test(name, () => exploreFromFile(browser));
});

async function exploreFromFile(browser) {
  const page = await openFile(browser,
    '?view=explore&preset=grating&wavelength=3&distance=30&model=intensity');
  await page.waitForFunction(() => window.diffractionExplore?.settled());
  const csv = await page.evaluate(() => window.diffractionExplore.fieldCsv());
  const native = spawnSync(requiredEnv('DIFFRACTION_RENDER_PROGRAM'), ['--wavelength', '3',
    '--distance', '30', '--preset', 'grating', '--model', 'intensity', '--field', '-'],
  { encoding: 'utf8', maxBuffer: 1 << 24 });
  assert.equal(native.status, 0);
  assert.ok(csv === native.stdout, 'the CSV differs from the renderer\'s');
  const colours = await page.evaluate(() => {
    const canvas = document.getElementById('explore-intensity-map');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const seen = new Set();
    for (let i = 0; i < data.length; i += 4) seen.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    return seen.size;
  });
  assert.ok(colours > 50, `${colours} colours in the map`);
  // From there, the Run view's tab starts the program.
  await page.click('#tab-run');
  await page.waitForFunction(() => window.diffractionPage?.timing.firstPrompt != null);
  assert.ok(!page.requests.slice(0, page.requests.findIndex((url) => /run-view/.test(url)))
    .some((url) => /diffraction\.wasm|run-view/.test(url)));
  assert.deepEqual(page.problems, []);
  await page.close();
}

test('served, each view fetches its own module and not the other\'s', async () => {
  const server = await servePage(requiredEnv('DIFFRACTION_WEB_PAGE_DIR'));
  try {
    const kRun = /\/(run-view\.js|diffraction\.wasm|EGAVGA\.BGI)$/;
    const kExplore = /\/(explore-view\.js|explore-worker\.js|explore-module\.wasm)$/;
    for (const [query, ready, own, other] of [
      ['?view=run', () => window.diffractionPage?.timing.firstPrompt != null, kRun, kExplore],
      ['?view=explore', () => window.diffractionExplore?.settled(), kExplore, kRun],
    ]) {
      const page = await chromium.browser.newPage();
      const fetched = [];
      page.on('requestfinished', (request) => fetched.push(request.url().split('?')[0]));
      await page.goto(`${server.url}${query}`, { waitUntil: 'load' });
      await page.waitForFunction(ready);
      await new Promise((resolve) => setTimeout(resolve, 300));
      assert.ok(fetched.filter((url) => own.test(url)).length >= 2, `${query}: ${fetched}`);
      assert.deepEqual(fetched.filter((url) => other.test(url)), [], query);
      assert.ok(!fetched.some((url) => url.endsWith('.wasm.js') || url.endsWith('.BGI.js')),
        `${query} fetches no embedded copy: ${fetched}`);
      await page.close();
    }
  } finally {
    await server.close();
  }
});
