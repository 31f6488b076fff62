// Every way a run in the page ends early: the picture stays as it was at the
// stop (the batch renderer's picture for the same inputs), and the line under
// it gives the exit status and the console's last line, exactly.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  barrierFromRows, canvasPixels, consoleText, endedText, firstDifference, launchBrowser,
  openPage, pngPixels, press, renderNative, requiredEnv, servePage, type, waitForIdle,
} from './harness.mjs';

let server;
let chromium;

before(async () => {
  server = await servePage(requiredEnv('DIFFRACTION_WEB_PAGE_DIR'));
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  await server?.close();
});

const kOneOpenCell = barrierFromRows(Array.from({ length: 20 },
  (_, row) => (row === 0 ? '.' + '#'.repeat(19) : '#'.repeat(20))));
const kAllOpaque = barrierFromRows(Array.from({ length: 20 }, () => '#'.repeat(20)));

// The colour of a pixel of RGBA bytes, as "r,g,b".
function colourAt(pixels, x, y) {
  const i = (y * 640 + x) * 4;
  return `${pixels[i]},${pixels[i + 1]},${pixels[i + 2]}`;
}

async function expectRendererPicture(page, wavelength, distance, barrier, status) {
  const expected = renderNative(wavelength, distance, barrier.text);
  assert.equal(expected.status, status, expected.stdout);
  const pixels = await canvasPixels(page);
  assert.equal(firstDifference(pixels, await pngPixels(page, expected.png)), null);
  return { pixels, report: expected.stdout.trimEnd() };
}

test('a typed token that is no number: 106', async () => {
  const page = await openPage(chromium.browser, server.url);
  await type(page, '12abc');
  await press(page, 'Enter');
  assert.equal(await endedText(page),
    'The run ended with exit status 106: Runtime error 106 at 0001:0001.');
  assert.equal(await consoleText(page),
    'Podaj długość fali (50-200):\n12abc\nRuntime error 106 at 0001:0001.');
  // No picture: the graphics never started.
  assert.equal(await page.evaluate(() => document.getElementById('canvas-note').hidden), false);
  await page.close();
});

test('wavelength 0 with an open cell: 200 before the first dot', async () => {
  const page = await openPage(chromium.browser, server.url);
  await type(page, '0 50');
  await press(page, 'Enter');
  await type(page, kOneOpenCell.keys);
  const ended = await endedText(page);
  const { pixels, report } = await expectRendererPicture(page, '0', '50', kOneOpenCell, 200);
  assert.equal(ended, `The run ended with exit status 200: ${report}`);
  assert.equal(report, 'Runtime error 200 at 0004:0007.');
  for (let y = 52; y <= 251; ++y) {
    for (let x = 302; x <= 501; ++x) assert.equal(colourAt(pixels, x, y), '0,0,0', `(${x}, ${y})`);
  }
  await page.close();
});

test('no open cell: every dot, then 200', async () => {
  const page = await openPage(chromium.browser, server.url);
  await type(page, '100 50');
  await press(page, 'Enter');
  await type(page, kAllOpaque.keys);
  const ended = await endedText(page);
  const { pixels, report } = await expectRendererPicture(page, '100', '50', kAllOpaque, 200);
  assert.equal(ended, `The run ended with exit status 200: ${report}`);
  assert.equal(report, 'Runtime error 200 at 0005:0002.');
  const dot = colourAt(pixels, 302, 52);
  assert.notEqual(dot, '0,0,0');
  for (let i = 1; i <= 100; ++i) {
    for (let j = 1; j <= 100; ++j) assert.equal(colourAt(pixels, 2 * i + 300, 2 * j + 50), dot);
  }
  await page.close();
});

test('Ctrl-Break: ^C, at the prompt and in the editor', async (t) => {
  for (const [name, key, cells] of [['at the prompt', 'Pause', null],
    ['in the editor', 'Pause', 57], ['Ctrl+ScrollLock in the editor', 'ScrollLock', 3]]) {
    await t.test(name, async () => {
      const page = await openPage(chromium.browser, server.url);
      await type(page, cells === null ? '10' : '100 50');
      if (cells !== null) {
        await press(page, 'Enter');
        await type(page, ' #'.repeat(cells).slice(0, cells));
        await waitForIdle(page);
      }
      await press(page, key, ['Control']);
      assert.equal(await endedText(page), 'The run ended with exit status 255: ^C');
      // "^C" at the console's cursor: after what was typed on the line.
      assert.equal((await consoleText(page)).split('\n').at(-1), cells === null ? '10^C' : '^C');
      await page.close();
    });
  }
});
