// The keyboard never trapped in the simulator: the browser's own keys stay
// the browser's and decide no cell, Alt+Enter leaves the simulator; the
// page's typing extras type only where the run takes what they type.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  canvasPixels, consoleText, endedText, firstDifference, openPage, pageModule, pngPixels,
  press, renderNative, renderPreset, servedPageAndBrowser, type, waitForBarrier,
  waitForConsoleLine, waitForIdle,
  kBarredDoubleSlit, kFirstPrompt, kSecondPrompt,
} from './harness.mjs';

const facts = await pageModule('page-facts.js');

const site = servedPageAndBrowser();


// The browser's shortcuts, as [key, modifiers].
const kBrowserKeys = [
  ['Equal', ['Control']], ['Equal', ['Control', 'Shift']], ['Minus', ['Control']],
  ['Digit0', ['Control']], ['NumpadAdd', ['Control']], ['NumpadSubtract', ['Control']],
  ['F5', []], ['F5', ['Shift']], ['F5', ['Control']], ['KeyR', ['Control']],
  ['KeyR', ['Control', 'Shift']], ['F6', []], ['KeyL', ['Control']], ['KeyF', ['Control']],
  ['KeyP', ['Control']], ['KeyS', ['Control']], ['F11', []], ['F12', []],
  // Moving between pages, tabs and windows, the bookmarks, history and downloads.
  ['ArrowLeft', ['Alt']], ['ArrowRight', ['Alt']], ['PageUp', ['Control']],
  ['PageDown', ['Control']], ['KeyD', ['Control']], ['KeyH', ['Control']],
  ['KeyJ', ['Control']], ['KeyT', ['Control']], ['KeyT', ['Control', 'Shift']],
  ['KeyW', ['Control']], ['KeyN', ['Control']], ['KeyN', ['Control', 'Shift']],
];

// What the page's handler did with each key press: prevented or not.
async function watchDefaults(page) {
  await page.evaluate(() => {
    window.keysPrevented = [];
    window.addEventListener('keydown', (event) => {
      window.keysPrevented.push(`${event.key}:${event.defaultPrevented}`);
    });
  });
}

async function cellsDecided(page) {
  await waitForIdle(page);
  return page.evaluate(() => /, (\d+) of 400 decided/.exec(
    document.getElementById('canvas').getAttribute('aria-label'))?.[1]);
}

test('the browser\'s keys go to the browser and decide no cell', async () => {
  const page = await openPage(site.chromium.browser, site.server.url);
  await type(page, '3.5 25');
  await press(page, 'Enter');
  await waitForBarrier(page);
  await type(page, kBarredDoubleSlit.keys.slice(0, 200));
  assert.equal(await cellsDecided(page), '200');
  await watchDefaults(page);
  for (const [key, modifiers] of kBrowserKeys) await press(page, key, modifiers);
  // Still the page, not reloaded; no key taken by the simulator.
  const prevented = await page.evaluate(
    () => window.keysPrevented.filter((k) => k.endsWith('true')));
  assert.deepEqual(prevented, []);
  assert.equal(await cellsDecided(page), '200');
  // A key that is not the browser's keeps its meaning: Alt+= decides two.
  await press(page, 'Equal', ['Alt']);
  assert.equal(await cellsDecided(page), '202');
  await page.click('#new-run');
  await page.waitForFunction(() => window.diffractionPage.timing.firstPrompt !== null);

  // The whole run with a zoom in the middle of the barrier: the renderer's
  // picture of the 400 other keys.
  await type(page, '3.5 25');
  await press(page, 'Enter');
  await waitForBarrier(page);
  await type(page, kBarredDoubleSlit.keys.slice(0, 137));
  await press(page, 'Equal', ['Control']);
  await press(page, 'Minus', ['Control']);
  await type(page, kBarredDoubleSlit.keys.slice(137));
  await waitForIdle(page);
  await type(page, 'k');
  assert.equal(await endedText(page), 'The run ended with exit status 0: "k" pressed');
  const expected = renderNative('3.5', '25', kBarredDoubleSlit.text);
  const difference = firstDifference(await canvasPixels(page), await pngPixels(page, expected.png));
  assert.equal(difference, null);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('Alt+Enter, named beside the console, leaves the simulator', async () => {
  const page = await openPage(site.chromium.browser, site.server.url);
  assert.match(await page.$eval('#focus-hint', (hint) => hint.textContent.replace(/\s+/g, ' ')),
    /Alt\+Enter leaves it/);
  await type(page, '100 50');
  await press(page, 'Enter');
  await waitForBarrier(page);
  await type(page, ' #'.repeat(30));
  assert.equal(await cellsDecided(page), '60');
  await press(page, 'Enter', ['Alt']);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'new-run');
  // From there Tab goes on through the page's controls, and no key went in.
  await press(page, 'Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'save-picture');
  await press(page, 'Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'preset');
  assert.equal(await cellsDecided(page), '60');
  await page.close();
});

test('a button pressed from the keyboard keeps the focus; Shift+Tab reaches the tabs', async () => {
  const page = await openPage(site.chromium.browser, site.server.url);
  const focused = () => page.evaluate(() => document.activeElement.id);
  // From the simulator back to the views' tabs, with no key typed into it.
  // The run echoes the typed keys when it next runs, so the test waits for
  // the echo before leaving, and for the run to rest before reading again.
  await type(page, '12');
  await waitForConsoleLine(page, '12');
  await press(page, 'Tab', ['Shift']);
  assert.equal(await focused(), 'tab-mystery');
  await waitForIdle(page);
  assert.equal(await consoleText(page), `${kFirstPrompt}\n12`);

  for (const button of ['new-run', 'type-values', 'type-preset', 'new-run']) {
    await page.focus(`#${button}`);
    await press(page, 'Enter');
    assert.equal(await focused(), button, `after ${button}`);
    await waitForIdle(page);
  }
  // The second New run's fresh prompt; the numbers and the preset went into the first run.
  await page.waitForFunction(() => window.diffractionPage.timing.firstPrompt !== null);
  assert.equal(await consoleText(page), kFirstPrompt);
  // Pressed one after another, Type values and Type its 400 keys type a whole run.
  await page.focus('#type-values');
  await press(page, 'Enter');
  await waitForBarrier(page);
  await press(page, 'Tab', ['Shift']);
  assert.equal(await focused(), 'type-preset');
  await press(page, 'Enter');
  assert.equal(await focused(), 'type-preset');
  await page.waitForFunction(() => window.diffractionPage.phase() === 'end');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('keys typed faster than the run takes them all arrive; more than it holds at once are refused', async () => {
  const page = await openPage(site.chromium.browser, site.server.url);
  // More keys than the run's queue holds, pressed before it reads one: the
  // number and the Enter after them still arrive.
  await page.evaluate((count) => {
    for (let k = 0; k < count; ++k) window.diffractionPage.pressKey('Backspace', 'Backspace');
    for (const key of '75') window.diffractionPage.pressKey(key, '');
    window.diffractionPage.pressKey('Enter', 'Enter');
  }, facts.kKeyQueueRoom + 100);
  await page.waitForFunction((prompt) => window.diffractionPage.consoleText().endsWith(prompt),
    {}, kSecondPrompt);
  assert.equal(await consoleText(page), `${kFirstPrompt}\n75\n${kSecondPrompt}`);
  // What the page types at once never goes past what the run holds.
  const typed = await page.evaluate((count) => window.diffractionPage.typeText('2'.repeat(count)),
    facts.kKeyQueueRoom);
  assert.equal(typed, false);
  assert.match(await page.$eval('#barrier-message', (line) => line.textContent),
    new RegExp(`Nothing typed: ${facts.kKeyQueueRoom + 1} keys would not fit`));
  assert.equal(await consoleText(page), `${kFirstPrompt}\n75\n${kSecondPrompt}`);
  await page.close();
});

test('a named barrier or a file types only into an empty barrier at the barrier', async (t) => {
  const page = await openPage(site.chromium.browser, site.server.url);
  const message = () => page.$eval('#barrier-message', (line) => line.textContent);
  const typeFile = (text) => page.evaluate((content) => {
    const files = new DataTransfer();
    files.items.add(new File([content], 'double.txt', { type: 'text/plain' }));
    document.getElementById('canvas').dispatchEvent(
      new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
  }, text);

  await t.test('at the prompts', async () => {
    await page.waitForSelector('#type-preset:not([disabled])');
    await page.click('#type-preset');
    assert.match(await message(), /^Nothing typed: the barrier comes after the two numbers/);
    await typeFile(kBarredDoubleSlit.text);
    await page.waitForFunction(() => document.getElementById('barrier-message').textContent
      .startsWith('Nothing typed: the barrier comes after'));
    assert.equal(await consoleText(page), kFirstPrompt);
  });
  await t.test('after 60 typed cells', async () => {
    await type(page, '4 25');
    await press(page, 'Enter');
    await waitForBarrier(page);
    await type(page, ' #'.repeat(30));
    await page.select('#preset', 'grating');
    await page.click('#type-preset');
    assert.match(await message(), /already has cells decided \(60 of 400\)/);
    assert.equal(await cellsDecided(page), '60');
  });
  await t.test('waiting for k', async () => {
    await type(page, ' '.repeat(340));
    await waitForIdle(page);
    await typeFile(kBarredDoubleSlit.text);
    await page.waitForFunction(() => document.getElementById('barrier-message').textContent
      .includes('the barrier is complete'));
    await type(page, 'k');
    assert.equal(await endedText(page), 'The run ended with exit status 0: "k" pressed');
  });
  await t.test('the preset\'s own numbers, then its keys', async () => {
    await page.click('#new-run');
    await page.waitForFunction(() => window.diffractionPage.timing.firstPrompt !== null);
    await page.select('#preset', 'double-slit');
    const { wavelength, distance } = facts.kPresets.find((p) => p.name === 'double-slit');
    assert.equal(await page.$eval('#type-values', (button) => button.textContent),
      `Type ${wavelength} ${distance}`);
    await page.click('#type-values');
    await waitForBarrier(page);
    assert.equal(await consoleText(page),
      `${kFirstPrompt}\n${wavelength} ${distance}\n${kSecondPrompt}`);
    await page.click('#type-preset');
    await waitForIdle(page);
    await type(page, 'k');
    await endedText(page);
    const slits = renderPreset(wavelength, distance, 'double-slit');
    assert.equal(firstDifference(await canvasPixels(page), await pngPixels(page, slits)), null);
  });
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a paste or a file far longer than a barrier is refused before the program', async (t) => {
  const page = await openPage(site.chromium.browser, site.server.url);
  await type(page, '4 25');
  await press(page, 'Enter');
  await waitForBarrier(page);
  // 15 MB: more than the program's whole memory.
  const kHuge = 15 * 1024 * 1024;
  for (const [name, how] of [['pasted barrier', 'paste'], ['huge.txt', 'drop']]) {
    await t.test(how, async () => {
      await page.evaluate((size, way) => {
        const text = `${'.'.repeat(20)}\n`.repeat(Math.ceil(size / 21));
        if (way === 'paste') {
          document.getElementById('barrier-text').value = text;
          document.getElementById('type-barrier').click();
        } else {
          const files = new DataTransfer();
          files.items.add(new File([text], 'huge.txt', { type: 'text/plain' }));
          document.body.dispatchEvent(
            new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
        }
      }, kHuge, how);
      // Byte 4097 is the 2nd character of line 196 (21 bytes a line).
      await page.waitForFunction((file) => document.getElementById('barrier-message')
        .textContent.startsWith(`${file}:196:2: the text goes on past 4096 bytes`), {}, name);
    });
  }
  // With the program's memory used up, a barrier file is refused in words.
  const refused = await page.evaluate(() => {
    const program = window.diffractionPage.program();
    const blocks = [];
    for (let size = 1 << 20; size >= 16; size >>= 1) {
      for (let block = program._malloc(size); block; block = program._malloc(size)) {
        blocks.push(block);
      }
    }
    window.diffractionPage.typeBarrierFile('full.txt', `${'.'.repeat(20)}\n`.repeat(20));
    blocks.forEach((block) => program._free(block));
    return document.getElementById('barrier-message').textContent;
  });
  assert.equal(refused, 'full.txt: the page has no memory left for this text');
  // The run goes on: its barrier is still empty and takes a preset.
  await page.select('#preset', 'pinhole');
  await page.click('#type-preset');
  await waitForIdle(page);
  await type(page, 'k');
  assert.equal(await endedText(page), 'The run ended with exit status 0: "k" pressed');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('on a touch screen each button works only where the run takes its key', async () => {
  const page = await site.chromium.browser.newPage();
  await page.setViewport({ width: 390, height: 844, hasTouch: true, isMobile: true });
  await page.goto(site.server.url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.diffractionPage?.timing.firstPrompt !== null);
  const disabled = () => page.$$eval('#touch-keys button',
    (buttons) => buttons.map((b) => `${b.textContent}:${b.disabled}`).join(' '));
  await waitForIdle(page);
  assert.equal(await disabled(), '␣:false Enter:false space:true opaque:true k:true');
  // A tap on k at the prompts types nothing: "4 25" stays a good line.
  await page.evaluate(() => document.querySelector('#touch-keys [data-key="k"]').click());
  await page.tap('#touch-text');
  await page.type('#touch-text', '4');
  await page.tap('#touch-space');
  await page.type('#touch-text', '25');
  await page.tap('#touch-enter');
  await waitForBarrier(page);
  await waitForIdle(page);
  assert.equal(await consoleText(page), `${kFirstPrompt}\n4 25\n${kSecondPrompt}`);
  assert.equal(await disabled(), '␣:true Enter:true space:false opaque:false k:true');
  await page.tap('#touch-keys [data-key=" "]');
  assert.equal(await cellsDecided(page), '1');
  await page.evaluate((keys) => window.diffractionPage.typeCellKeys(keys), ' '.repeat(399));
  await waitForIdle(page);
  assert.equal(await disabled(), '␣:true Enter:true space:true opaque:true k:false');
  await page.tap('#touch-keys [data-key="k"]');
  assert.equal(await endedText(page), 'The run ended with exit status 0: "k" pressed');
  await page.close();
});
