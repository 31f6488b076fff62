// A whole session typed into the page: the prompts, one line answering both,
// 400 cell keys and "k"; the picture on the canvas is the batch renderer's
// for the same inputs, pixel for pixel.
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import {
  canvasPixels, consoleText, endedText, firstDifference, openPage, pngPixels,
  press, renderNative, renderPreset, servedPageAndBrowser, type, waitForBarrier, waitForConsoleLine,
  waitForIdle,
  kBarredDoubleSlit, kFirstPrompt, kSecondPrompt,
} from './harness.mjs';

const site = servedPageAndBrowser();


test('a session typed into the page ends with the renderer\'s picture', async () => {
  const page = await openPage(site.chromium.browser, site.server.url);
  assert.equal(await consoleText(page), kFirstPrompt);

  await type(page, '3.5 25');
  await press(page, 'Enter');
  await waitForConsoleLine(page, kSecondPrompt);
  assert.equal(await consoleText(page), `${kFirstPrompt}\n3.5 25\n${kSecondPrompt}`);

  await type(page, kBarredDoubleSlit.keys);
  await waitForIdle(page);
  await type(page, 'K ');  // neither ends the wait
  await waitForIdle(page);
  assert.equal(await page.evaluate(() => window.diffractionPage.ended()), false);
  await type(page, 'k');
  assert.equal(await endedText(page), 'The run ended with exit status 0: "k" pressed');

  const expected = renderNative('3.5', '25', kBarredDoubleSlit.text);
  assert.equal(expected.status, 0, expected.stdout);
  const difference = firstDifference(await canvasPixels(page), await pngPixels(page, expected.png));
  assert.equal(difference, null);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('the keys of a line are edited as the console edits them', async () => {
  const page = await openPage(site.chromium.browser, site.server.url);
  // A letter of code page 852, as a Polish layout types it with AltGr,
  // comes back as UTF-8 in the echo.
  const cdp = await page.createCDPSession();
  for (const type of ['keyDown', 'keyUp']) {
    await cdp.send('Input.dispatchKeyEvent', { type, key: 'ł', code: 'KeyL', text: 'ł' });
  }
  await page.waitForFunction(() => window.diffractionPage.consoleText().endsWith('ł'));
  await press(page, 'Escape');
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

// The page's own extras type the 400 cell keys for the user.
test('a preset and a barrier file type the barrier; the picture is saved as shown', async (t) => {
  const expected = renderNative('2.5', '30', kBarredDoubleSlit.text);
  await t.test('a barrier file', async () => {
    const page = await openPage(site.chromium.browser, site.server.url);
    await type(page, '2.5 30');
    await press(page, 'Enter');
    await waitForBarrier(page);
    // A wrong file is reported in the batch renderer's words, and types nothing.
    const message = await page.evaluate((text) => {
      window.diffractionPage.typeBarrierFile('slit.txt', text);
      return document.getElementById('barrier-message').textContent;
    }, kBarredDoubleSlit.text.replace('##..##########', '##.o##########'));
    assert.match(message, /^slit\.txt:10:4: /);
    // Pasted, the barrier is typed; then, in a new run, the same barrier as a
    // file dropped on the page.
    await page.evaluate((text) => {
      document.getElementById('own-barrier').open = true;
      document.getElementById('barrier-text').value = text;
    }, kBarredDoubleSlit.text);
    await page.click('#type-barrier');
    await waitForIdle(page);
    await page.click('#new-run');
    await page.waitForFunction(() => window.diffractionPage.timing.firstPrompt !== null);
    await type(page, '2.5 30');
    await press(page, 'Enter');
    await waitForBarrier(page);
    await page.evaluate((text) => {
      const files = new DataTransfer();
      files.items.add(new File([text], 'double.txt', { type: 'text/plain' }));
      document.getElementById('canvas').dispatchEvent(
        new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
    }, kBarredDoubleSlit.text);
    await page.waitForFunction(() => document.getElementById('barrier-message').textContent
      === 'double.txt: 400 cell keys typed.');
    await type(page, 'k');
    assert.equal(await endedText(page), 'The run ended with exit status 0: "k" pressed');
    assert.equal(firstDifference(await canvasPixels(page), await pngPixels(page, expected.png)),
      null);

    const downloads = mkdtempSync(join(tmpdir(), 'diffraction-downloads-'));
    try {
      const cdp = await page.createCDPSession();
      await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
      await page.click('#save-picture');
      let saved = [];
      for (let tries = 0; tries < 100 && !saved.some((f) => f.endsWith('.png')); ++tries) {
        await new Promise((resolve) => setTimeout(resolve, 50));
        saved = readdirSync(downloads);
      }
      const name = saved.find((f) => f.endsWith('.png'));
      assert.match(name ?? '', /^diffraction-\d{8}-\d{6}\.png$/);
      const png = readFileSync(join(downloads, name));
      assert.equal(firstDifference(await pngPixels(page, png), await canvasPixels(page)), null);
    } finally {
      rmSync(downloads, { recursive: true, force: true });
    }
    await page.close();
  });

  await t.test('a preset', async () => {
    const page = await openPage(site.chromium.browser, site.server.url);
    await type(page, '4 20');
    await press(page, 'Enter');
    await waitForBarrier(page);
    await page.select('#preset', 'grating');
    await page.click('#type-preset');
    await type(page, 'k');
    await endedText(page);
    const grating = renderPreset('4', '20', 'grating');
    assert.equal(firstDifference(await canvasPixels(page), await pngPixels(page, grating)), null);
    await page.close();
  });
});

test('New run starts the program afresh', async () => {
  const page = await openPage(site.chromium.browser, site.server.url);
  await type(page, 'x');
  await press(page, 'Enter');
  await endedText(page);
  await page.click('#new-run');
  await page.waitForFunction(() => window.diffractionPage.timing.firstPrompt !== null);
  assert.equal(await consoleText(page), kFirstPrompt);
  assert.equal(await page.evaluate(() => window.diffractionPage.endedText()), null);
  await type(page, '100 50');
  await press(page, 'Enter');
  await type(page, kBarredDoubleSlit.keys + 'k');
  assert.equal(await endedText(page), 'The run ended with exit status 0: "k" pressed');
  await page.close();
});

test('on a touch screen a line and three buttons type the run', async () => {
  const page = await site.chromium.browser.newPage();
  await page.setViewport({ width: 412, height: 900, hasTouch: true, isMobile: true });
  await page.goto(site.server.url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.diffractionPage?.timing.firstPrompt !== null);
  assert.equal(await page.$eval('#touch-keys', (row) => getComputedStyle(row).display), 'flex');
  await page.tap('#touch-text');
  await page.type('#touch-text', '3.5 25');
  await page.tap('#touch-enter');
  await page.waitForFunction(() => document.getElementById('canvas-note').hidden);
  assert.equal(await consoleText(page), `${kFirstPrompt}\n3.5 25\n${kSecondPrompt}`);
  // The first cells by the buttons, the rest typed ahead.
  for (const key of kBarredDoubleSlit.keys.slice(0, 60)) {
    await page.tap(key === ' ' ? '#touch-keys [data-key=" "]' : '#touch-keys [data-key="#"]');
  }
  await page.evaluate((keys) => window.diffractionPage.typeCellKeys(keys), kBarredDoubleSlit.keys.slice(60));
  await waitForIdle(page);
  await page.tap('#touch-keys [data-key="k"]');
  assert.equal(await endedText(page), 'The run ended with exit status 0: "k" pressed');
  const expected = renderNative('3.5', '25', kBarredDoubleSlit.text);
  assert.equal(firstDifference(await canvasPixels(page), await pngPixels(page, expected.png)), null);
  await page.close();
});
