// Every way a run in the page ends early: the picture stays as it was at the
// stop, and the line under it gives the exit status and what the console
// wrote last, exactly.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  barrierFromRows, canvasPixels, consoleText, endedText, openPage, pngPixels, press,
  renderNative, servedPageAndBrowser, type, waitForBarrier, waitForConsoleLine, waitForIdle,
  kFirstPrompt,
} from './harness.mjs';

const site = servedPageAndBrowser();

const kOneOpenCell = barrierFromRows(Array.from({ length: 20 },
  (_, row) => (row === 3 ? '#####.' + '#'.repeat(14) : '#'.repeat(20))));
const kAllOpaque = barrierFromRows(Array.from({ length: 20 }, () => '#'.repeat(20)));

// The colour of a pixel of RGBA bytes, as "r,g,b".
function colourAt(pixels, x, y) {
  const i = (y * 640 + x) * 4;
  return `${pixels[i]},${pixels[i + 1]},${pixels[i + 2]}`;
}

const kWhite = '255,255,255';
const kBlack = '0,0,0';

// The screen as a stop leaves it: the legend and captions as in the batch
// renderer's picture of any finished run, the barrier's cells as outlines
// and squares, no end label, and in the picture of the screen only what
// `dot` says is at each point (black elsewhere).
async function expectStopPicture(page, barrier, dot) {
  const finished = renderNative('100', '50', barrierFromRows(Array(20).fill('.'.repeat(20))).text);
  assert.equal(finished.status, 0, finished.stdout);
  const labels = await pngPixels(page, finished.png);
  const pixels = await canvasPixels(page);
  const inGrid = (x, y) => x >= 155 && x <= 255 && y >= 105 && y <= 205;
  const inPicture = (x, y) => x >= 302 && x <= 501 && y >= 52 && y <= 251;
  const dots = new Set();
  for (let y = 0; y < 480; ++y) {
    for (let x = 0; x < 640; ++x) {
      let expected;
      if (inGrid(x, y)) {
        const column = Math.min(20, Math.floor((x - 155) / 5) + 1);
        const row = Math.min(20, Math.floor((y - 105) / 5) + 1);
        const onLine = (x - 155) % 5 === 0 || (y - 105) % 5 === 0;
        const open = (c, r) => barrier.rows[r - 1][c - 1] === '.';
        // A pixel on a shared line belongs to both cells; inside, to one.
        expected = onLine || !open(column, row) ? kWhite : kBlack;
      } else if (inPicture(x, y)) {
        const point = x % 2 === 0 && y % 2 === 0;
        expected = point && dot ? 'dot' : kBlack;
      } else if (y >= 350 && y <= 357) {
        expected = kBlack;  // no end label
      } else {
        expected = colourAt(labels, x, y);
      }
      const actual = colourAt(pixels, x, y);
      if (expected === 'dot') {
        dots.add(actual);
      } else {
        assert.equal(actual, expected, `pixel (${x}, ${y})`);
      }
    }
  }
  if (dot) {
    // Every point shows one light colour that is neither black nor white.
    assert.equal(dots.size, 1, [...dots].join(' '));
    assert.ok(!dots.has(kBlack) && !dots.has(kWhite));
  }
}

test('a typed token that is no number: 106', async () => {
  const page = await openPage(site.chromium.browser, site.server.url);
  await type(page, '12abc');
  await press(page, 'Enter');
  assert.equal(await endedText(page),
    'The run ended with exit status 106: Runtime error 106 at 0001:0001.');
  assert.equal(await consoleText(page),
    `${kFirstPrompt}\n12abc\nRuntime error 106 at 0001:0001.`);
  // No picture: the graphics never started.
  assert.equal(await page.evaluate(() => document.getElementById('canvas-note').hidden), false);
  await page.close();
});

test('wavelength 0 with an open cell: 200 before the first dot', async () => {
  const page = await openPage(site.chromium.browser, site.server.url);
  await type(page, '0 50');
  await press(page, 'Enter');
  await type(page, kOneOpenCell.keys);
  assert.equal(await endedText(page),
    'The run ended with exit status 200: Runtime error 200 at 0004:0007.');
  await expectStopPicture(page, kOneOpenCell, false);
  await page.close();
});

test('no open cell: every dot, then 200', async () => {
  const page = await openPage(site.chromium.browser, site.server.url);
  await type(page, '100 50');
  await press(page, 'Enter');
  await type(page, kAllOpaque.keys);
  assert.equal(await endedText(page),
    'The run ended with exit status 200: Runtime error 200 at 0005:0002.');
  await expectStopPicture(page, kAllOpaque, true);
  await page.close();
});

test('a Ctrl-Break pressed during the field wins over the stop that follows', async () => {
  const page = await openPage(site.chromium.browser, site.server.url);
  await type(page, '100 50');
  await press(page, 'Enter');
  await waitForBarrier(page);
  // The 400 keys go in at once; the break comes in the browser's next task,
  // when the program is past its last cell: the field runs to its end, the
  // picture stops with 200, and the break still pending ends the run.
  await page.evaluate((keys) => {
    window.diffractionPage.typeCellKeys(keys);
    setTimeout(() => window.diffractionPage.pressKey('Cancel', 'Pause', { ctrl: true }), 0);
  }, kAllOpaque.keys);
  assert.equal(await endedText(page), 'The run ended with exit status 255: ^C');
  await expectStopPicture(page, kAllOpaque, true);
  await page.close();
});

test('Ctrl-Break: ^C, at the prompt and in the editor', async (t) => {
  for (const [name, key, cells] of [['at the prompt', 'Pause', null],
    ['in the editor', 'Pause', 57], ['Ctrl+ScrollLock in the editor', 'ScrollLock', 3]]) {
    await t.test(name, async () => {
      const page = await openPage(site.chromium.browser, site.server.url);
      await type(page, cells === null ? '10' : '100 50');
      // A break overtakes the keys still queued: it comes once the page has
      // taken in and echoed what was typed.
      if (cells === null) await waitForConsoleLine(page, '10');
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

test('a page served without its driver file: the graphics message, status 1', async () => {
  const page = await site.chromium.browser.newPage();
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.url().endsWith('/EGAVGA.BGI')) {
      request.respond({ status: 404, body: '' });
    } else {
      request.continue();
    }
  });
  await page.goto(site.server.url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.diffractionPage?.timing.firstPrompt !== null);
  await type(page, '100 50');
  await press(page, 'Enter');
  assert.equal(await endedText(page), 'The run ended with exit status 1: ' +
    'BGI Error: Graphics not initialized (use InitGraph)');
  await page.close();
});
