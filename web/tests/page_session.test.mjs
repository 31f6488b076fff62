// A whole session typed into the page: the prompts, one line answering both,
// 400 cell keys and "k"; the picture on the canvas is the batch renderer's
// for the same inputs, pixel for pixel.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  barrierFromRows, canvasPixels, consoleText, endedText, firstDifference, launchBrowser,
  openPage, pngPixels, press, renderNative, requiredEnv, servePage, type, waitForConsoleLine,
  waitForIdle,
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

const kFirstPrompt = 'Podaj długość fali (50-200):';
const kSecondPrompt = 'Podaj odległość do ekranu (20-100):';

// A double slit with a bar across it: open and opaque cells in every column.
const kBarrier = barrierFromRows(Array.from({ length: 20 }, (_, row) => {
  if (row < 3 || row > 16) return '####################';
  if (row === 9) return '##..##########..####';
  return '##...##########...##';
}));

test('a session typed into the page ends with the renderer\'s picture', async () => {
  const page = await openPage(chromium.browser, server.url);
  assert.equal(await consoleText(page), kFirstPrompt);

  await type(page, '3.5 25');
  await press(page, 'Enter');
  await waitForConsoleLine(page, kSecondPrompt);
  assert.equal(await consoleText(page), `${kFirstPrompt}\n3.5 25\n${kSecondPrompt}`);

  await type(page, kBarrier.keys);
  await waitForIdle(page);
  await type(page, 'K ');  // neither ends the wait
  await waitForIdle(page);
  assert.equal(await page.evaluate(() => window.diffractionPage.ended()), false);
  await type(page, 'k');
  assert.equal(await endedText(page), 'The run ended with exit status 0: "k" pressed');

  const expected = renderNative('3.5', '25', kBarrier.text);
  assert.equal(expected.status, 0, expected.stdout);
  const difference = firstDifference(await canvasPixels(page), await pngPixels(page, expected.png));
  assert.equal(difference, null);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the keys of a line are edited as the console edits them', async () => {
  const page = await openPage(chromium.browser, server.url);
  // Backspace takes back the last character, Escape the whole line; the
  // console area shows what a terminal shows of the echo.
  await type(page, '7x');
  await press(page, 'Backspace');
  await type(page, '0 99');
  await press(page, 'Escape');
  await type(page, '100');
  await press(page, 'Enter');
  await waitForConsoleLine(page, kSecondPrompt);
  await press(page, 'Enter');  // an empty line is skipped
  await type(page, '50');
  await press(page, 'Enter');
  await page.waitForFunction(() => document.getElementById('canvas-note').hidden);
  assert.equal(await consoleText(page), `${kFirstPrompt}\n100\n${kSecondPrompt}\n\n50`);
  await page.close();
});
