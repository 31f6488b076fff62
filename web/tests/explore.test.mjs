// The Explore view in headless Chromium: its downloads are the native
// renderer's bytes, its address restores the setup, its picture is the
// program's, its stops are the program's, and the keyboard reaches it all.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import {
  barrierFromRows, canvasPixels, firstDifference, pngPixels, renderNative, requiredEnv,
  servedPageAndBrowser, servePage,
} from './harness.mjs';

const site = servedPageAndBrowser();

// The native renderer's --field table for a preset or a barrier file's text.
function nativeCsv({ wavelength, distance, model, preset = null, barrierText = null }) {
  const args = ['--wavelength', wavelength, '--distance', distance, '--model', model,
    '--field', '-'];
  if (preset) args.push('--preset', preset);
  else args.push('--aperture', '-');
  const result = spawnSync(requiredEnv('DIFFRACTION_RENDER_PROGRAM'), args,
    { input: barrierText ?? '', maxBuffer: 1 << 24 });
  assert.equal(result.status, 0, String(result.stderr));
  return result.stdout;
}

async function openExplore(query) {
  const page = await site.chromium.browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
  });
  page.problems = problems;
  await page.setViewport({ width: 1366, height: 768 });
  await page.goto(`${site.server.url}?${query}`, { waitUntil: 'load' });
  await settled(page);
  return page;
}

function settled(page) {
  return page.waitForFunction(() => window.diffractionExplore?.settled());
}

// Clicks a button and returns the one file the browser saved, with its ending.
async function download(page, button, ending) {
  const dir = mkdtempSync(join(tmpdir(), 'diffraction-explore-download-'));
  try {
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior',
      { behavior: 'allow', downloadPath: dir, eventsEnabled: true });
    const done = new Promise((resolve, reject) => {
      cdp.on('Browser.downloadProgress', (event) => {
        if (event.state === 'completed') resolve();
        if (event.state === 'canceled') reject(new Error('the download was cancelled'));
      });
    });
    await page.click(button);
    await done;
    const files = readdirSync(dir);
    assert.equal(files.length, 1, `downloaded ${files}`);
    assert.ok(files[0].endsWith(ending), files[0]);
    return readFileSync(join(dir, files[0]));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function downloadCsv(page) {
  return download(page, '#explore-csv', '.csv');
}

async function chooseModel(page, model) {
  await page.click(`input[name="model"][value="${model}"]`);
  await settled(page);
}

function expectSameBytes(actual, expected, what) {
  if (actual.equals(expected)) return;
  const a = actual.toString().split('\n');
  const e = expected.toString().split('\n');
  const line = a.findIndex((text, k) => text !== e[k]);
  assert.fail(`${what}: line ${line + 1} is "${a[line]}", the renderer's "${e[line]}"`);
}

test('a preset from the address: the CSV of both models is the renderer\'s', async () => {
  const page = await openExplore('view=explore&preset=double-slit&wavelength=4&distance=25');
  for (const model of ['instant', 'intensity']) {
    await chooseModel(page, model);
    expectSameBytes(await downloadCsv(page),
      nativeCsv({ wavelength: '4', distance: '25', model, preset: 'double-slit' }),
      `double slit, ${model}`);
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});

// A small barrier of a few cells drawn by clicking, one cell clicked twice.
const kDrawn = barrierFromRows(Array.from({ length: 20 }, (_, row) => {
  const open = { 3: [4, 5], 9: [10], 15: [16, 17, 18] }[row] ?? [];
  return Array.from({ length: 20 }, (__, column) => (open.includes(column) ? '.' : '#')).join('');
}));

async function drawBarrier(page, barrier) {
  await page.click('#barrier-clear');
  await page.click('button.cell[aria-label="column 1 row 1"]');
  for (let row = 0; row < 20; ++row) {
    for (let column = 0; column < 20; ++column) {
      if (barrier.rows[row][column] === '.') {
        await page.click(`button.cell[aria-label="column ${column + 1} row ${row + 1}"]`);
      }
    }
  }
  await page.click('button.cell[aria-label="column 1 row 1"]');
  await settled(page);
}

test('a barrier drawn by clicking cells: the CSV of both models is the renderer\'s', async () => {
  const page = await openExplore('view=explore&preset=double-slit&wavelength=7.5&distance=40');
  await drawBarrier(page, kDrawn);
  const pressed = await page.$$eval('button.cell[aria-pressed="true"]',
    (cells) => cells.map((cell) => cell.getAttribute('aria-label')));
  assert.deepEqual(pressed.sort(), ['column 11 row 10', 'column 17 row 16', 'column 18 row 16',
    'column 19 row 16', 'column 5 row 4', 'column 6 row 4'].sort());
  for (const model of ['instant', 'intensity']) {
    await chooseModel(page, model);
    expectSameBytes(await downloadCsv(page),
      nativeCsv({ wavelength: '7.5', distance: '40', model, barrierText: kDrawn.text }),
      `drawn barrier, ${model}`);
  }
  await page.close();
});

test('a wavelength typed in its box is in the address: reloading it gives the same CSV', async () => {
  const page = await openExplore('view=explore&preset=single-slit&wavelength=4&distance=25');
  await drawBarrier(page, kDrawn);
  await chooseModel(page, 'intensity');
  const box = await page.$('#wavelength-box');
  await box.click({ clickCount: 3 });
  await box.type('3.25');
  await settled(page);
  const address = await page.evaluate(() => window.diffractionExplore.address());
  const before = await downloadCsv(page);
  await page.close();

  const again = await site.chromium.browser.newPage();
  await again.goto(address, { waitUntil: 'load' });
  await settled(again);
  assert.equal(await again.$eval('#wavelength-box', (input) => input.value), '3.25');
  assert.equal(await again.$eval('input[name="model"]:checked', (input) => input.value), 'intensity');
  const after = await downloadCsv(again);
  expectSameBytes(after, before, 'after the reload');
  expectSameBytes(after, nativeCsv({ wavelength: '3.25', distance: '25', model: 'intensity',
    barrierText: kDrawn.text }), 'the reloaded setup');
  await again.close();
});

test('the program\'s picture beside the map is the renderer\'s, pixel for pixel', async () => {
  const page = await openExplore('view=explore&preset=ring&wavelength=4&distance=25');
  const shown = Buffer.from(await page.evaluate(() => {
    const canvas = document.getElementById('explore-picture');
    return [...canvas.getContext('2d').getImageData(0, 0, 200, 200).data];
  }));
  const rows = (await page.evaluate(() => window.diffractionExplore.barrierRows()));
  const native = renderNative('4', '25', `${rows.join('\n')}\n`);
  assert.equal(native.status, 0);
  const screen = await pngPixels(page, native.png);
  // The picture's 200 by 200 pixels from (302, 52) of the 640 by 480 screen.
  const expected = Buffer.alloc(200 * 200 * 4);
  for (let y = 0; y < 200; ++y) {
    screen.copy(expected, y * 200 * 4, ((52 + y) * 640 + 302) * 4, ((52 + y) * 640 + 502) * 4);
  }
  assert.equal(firstDifference(shown, expected, 200), null);
  await page.close();
});

test('the program\'s stops in plain words, with its own report', async () => {
  const cases = [
    ['preset=double-slit&wavelength=0&distance=25', 'the wavelength is 0',
      'Runtime error 200 at 0004:0007.'],
    ['preset=closed&wavelength=4&distance=25', 'no cell is open', 'Runtime error 200 at 0005:0002.'],
    ['preset=ring&wavelength=100&distance=2e19', 'the numbers overflow',
      'Runtime error 205 at 0004:0001.'],
    ['preset=ring&wavelength=4x&distance=25', 'the wavelength is not a number',
      'Runtime error 106 at 0001:0001.'],
  ];
  const page = await site.chromium.browser.newPage();
  for (const [query, words, report] of cases) {
    await page.goto(`${site.server.url}?view=explore&${query}`, { waitUntil: 'load' });
    await settled(page);
    const text = await page.$eval('#explore-stop', (line) => (line.hidden ? '' : line.textContent));
    assert.ok(text.includes(words), `${query}: "${text}"`);
    assert.ok(text.includes(report), `${query}: "${text}"`);
    assert.equal(await page.$eval('#explore-csv', (button) => button.disabled), true);
  }
  // Back to numbers the program takes: the stop line goes.
  const box = await page.$('#wavelength-box');
  await box.click({ clickCount: 3 });
  await box.type('4');
  await settled(page);
  assert.equal(await page.$eval('#explore-stop', (line) => line.hidden), true);
  await page.close();
});

test('the keyboard: Tab reaches every control once, the grid moves with arrows and Space toggles', async () => {
  const page = await openExplore('view=explore&preset=double-slit&wavelength=4&distance=25');
  const controls = await page.$$eval(
    '#views a, #explore-view button:not(.cell), #explore-view input, #explore-view select',
    (elements) => elements.filter((e) => !e.disabled).map((e) => e.id || `${e.name}=${e.value}`));
  await page.focus('#tab-run');
  const reached = [];
  for (let k = 0; k < 60; ++k) {
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => {
      const e = document.activeElement;
      if (e.classList.contains('cell')) return 'grid';
      return e.id || `${e.name}=${e.value}`;
    });
    if (focused === 'tab-run' || focused === 'BODY' || !focused) break;
    reached.push(focused);
  }
  // One tab stop in the grid; a group of radio buttons is one stop, its checked one.
  const expected = controls.filter((id) => id !== 'tab-run'
    && !/^(model|profile-line|side)=/.test(id));
  for (const id of [...expected, 'grid', 'model=intensity', 'profile-line=row', 'side=wave']) {
    assert.equal(reached.filter((r) => r === id).length, 1, `${id} in ${reached.join(' ')}`);
  }

  // In the grid: from the cell that has the tab stop, right and down, Space.
  await page.focus('button.cell[tabindex="0"]');
  const start = await page.evaluate(() => document.activeElement.getAttribute('aria-label'));
  const [, column, row] = /column (\d+) row (\d+)/.exec(start).map(Number);
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowDown');
  const label = `column ${Math.min(20, column + 1)} row ${Math.min(20, row + 1)}`;
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), label);
  const pressedBefore = await page.$eval(`button.cell[aria-label="${label}"]`,
    (cell) => cell.getAttribute('aria-pressed'));
  await page.keyboard.press('Space');
  await settled(page);
  assert.equal(await page.$eval(`button.cell[aria-label="${label}"]`,
    (cell) => cell.getAttribute('aria-pressed')), pressedBefore === 'true' ? 'false' : 'true');
  assert.equal(await page.$$eval('button.cell[tabindex="0"]', (cells) => cells.length), 1);
  // Undo puts it back.
  await page.click('#barrier-undo');
  await settled(page);
  assert.equal(await page.$eval(`button.cell[aria-label="${label}"]`,
    (cell) => cell.getAttribute('aria-pressed')), pressedBefore);

  // The profile's line without the mouse: the column, then its number.
  await page.focus('input[name="profile-line"][value="row"]');
  await page.keyboard.press('ArrowRight');
  const index = await page.$('#profile-index');
  await index.click({ clickCount: 3 });
  await index.type('45');
  await settled(page);
  assert.match(await page.$eval('#explore-profile-caption', (p) => p.textContent), /column i = 45/);
  assert.match(await page.evaluate(() => window.diffractionExplore.address()), /profile=column-45/);
  await page.close();
});

test('"Open in the program" types the setup into a run: its screen is the renderer\'s, '
  + 'and Back returns to the setup', async () => {
  const page = await openExplore('view=explore&preset=double-slit&wavelength=4&distance=25');
  await drawBarrier(page, kDrawn);
  const explore = await page.evaluate(() => window.diffractionExplore.address());
  await page.click('#explore-open-run');
  await page.waitForFunction(() => window.diffractionPage?.idle()
    && window.diffractionPage.consoleText().includes('(20-100):'), { timeout: 30000 });
  assert.equal(await page.$eval('#run-view', (element) => element.hidden), false);
  assert.equal(await page.$eval('#explore-view', (element) => element.hidden), true);
  const native = renderNative('4', '25', kDrawn.text);
  assert.equal(native.status, 0);
  assert.equal(firstDifference(await canvasPixels(page), await pngPixels(page, native.png)), null);
  assert.match(await page.evaluate(() => location.search), /^\?view=run/);
  await page.goBack();
  await page.waitForFunction(() => !document.getElementById('explore-view').hidden
    && window.diffractionExplore.settled());
  assert.equal(await page.evaluate(() => location.href), explore);
  assert.deepEqual(await page.evaluate(() => window.diffractionExplore.barrierRows()), kDrawn.rows);
  await page.close();
});

test('"Open in the program" refuses a number its prompt would read otherwise, before a run', async () => {
  // Such numbers come from an address: the boxes take only what their
  // sliders show.
  const cases = [
    ['wavelength', '5 7', /the wavelength "5 7" is more than one word/],
    ['wavelength', `0.${'0'.repeat(300)}5`, /the wavelength has 303 characters, and the program's prompt reads at most 64/],
    ['distance', '1'.repeat(4100), /the distance has 4100 characters/],
    ['distance', '', /the distance is empty/],
    ['wavelength', '4\t', /more than one word/],
  ];
  const page = await site.chromium.browser.newPage();
  for (const [name, text, expected] of cases) {
    const numbers = { wavelength: '4', distance: '25', [name]: text };
    await page.goto(`${site.server.url}?${new URLSearchParams({ view: 'explore',
      preset: 'double-slit', ...numbers })}`, { waitUntil: 'load' });
    await settled(page);
    const before = await page.evaluate(() => window.diffractionPage?.timing.firstPrompt ?? null);
    await page.click('#explore-open-run');
    const why = await page.$eval('#explore-action-note', (note) => note.textContent);
    assert.match(why, /^Not opened: /, JSON.stringify(text.slice(0, 20)));
    assert.match(why, expected);
    assert.equal(await page.$eval('#explore-view', (element) => element.hidden), false);
    assert.equal(await page.evaluate(() => window.diffractionPage?.timing.firstPrompt ?? null),
      before);
  }
  // A number the prompt reads whole opens, each number on its prompt's line.
  await page.goto(`${site.server.url}?view=explore&preset=double-slit&wavelength=0.5e1&distance=25`,
    { waitUntil: 'load' });
  await settled(page);
  await page.click('#explore-open-run');
  await page.waitForFunction(() => window.diffractionPage?.idle()
    && window.diffractionPage.phase() === 'end', { timeout: 30000 });
  assert.match(await page.evaluate(() => window.diffractionPage.consoleText()),
    /\(50-200\):\n0\.5e1\n.*\(20-100\):\n25$/);
  await page.close();
});

test('address values that are not the page\'s own are ignored, each with a line saying so', async () => {
  const page = await openExplore('view=explore&preset=__proto__&wavelength=4&distance=25' +
    '&colours=constructor&model=toString&contrast=hasOwnProperty&profile=row-0');
  assert.deepEqual(await page.evaluate(() => ({
    colours: document.getElementById('explore-colormap').value,
    contrast: document.getElementById('explore-contrast').value,
    model: document.querySelector('input[name="model"]:checked').value,
  })), { colours: 'viridis', contrast: 'share', model: 'intensity' });
  const said = await page.$eval('#explore-action-note', (note) => note.textContent);
  for (const value of ['preset=__proto__', 'colours=constructor', 'model=toString',
    'contrast=hasOwnProperty', 'profile=row-0']) {
    assert.ok(said.includes(`${value} is not`), `${value} in "${said}"`);
  }
  assert.match(await page.evaluate(() => window.diffractionExplore.address()),
    /model=intensity&preset=double-slit&colours=viridis&contrast=share&profile=row-30$/);
  // The map is drawn in a real colour map, not left black.
  const colours = await page.evaluate(() => {
    const canvas = document.getElementById('explore-intensity-map');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const seen = new Set();
    for (let i = 0; i < data.length; i += 4) seen.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
    return seen.size;
  });
  assert.ok(colours > 50, `${colours} colours`);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('each change of view is an entry of the history: Back and Forward move between them',
  async () => {
    const page = await openExplore('view=explore&preset=ring&wavelength=2&distance=25');
    const start = await page.evaluate(() => history.length);
    const shownView = () => page.evaluate(() => (document.getElementById('explore-view').hidden
      ? 'run' : 'explore'));
    await page.click('#tab-run');
    assert.equal(await shownView(), 'run');
    await page.click('#tab-explore');
    await page.waitForFunction(() => window.diffractionExplore.settled());
    assert.equal(await page.evaluate(() => history.length), start + 2);
    await page.goBack();
    assert.equal(await shownView(), 'run');
    await page.goBack();
    assert.equal(await shownView(), 'explore');
    assert.match(await page.evaluate(() => location.search), /preset=ring/);
    await page.goForward();
    assert.equal(await shownView(), 'run');
    await page.close();
  });

test('each contrast colours the map as the figures place values: ends, and share of n²', async () => {
  const page = await openExplore('view=explore&preset=double-slit&wavelength=3&distance=30' +
    '&model=intensity&colours=grey');
  const rows = (await page.evaluate(() => window.diffractionExplore.fieldCsv()))
    .trim().split('\n').slice(1).map((line) => line.split(','));
  const values = rows.map((row) => Number(row[2]));
  const brightest = values.indexOf(Math.max(...values));
  // Both maps share one scale: its smallest value is the instant model's.
  const { instant } = await page.evaluate(() => window.diffractionExplore.shownValues());
  const darkest = instant.indexOf(Math.min(...instant));
  // The grey map's entry k is the grey k; point (i, j) is drawn at column i, row j.
  const greyAt = (index, model = 'intensity') => page.evaluate((k, name) => window
    .diffractionExplore.colourAt(name, Math.floor(k / 100) + 1, (k % 100) + 1)[0], index, model);
  const openCells = 48;
  for (const [contrast, top, bottom] of [
    ['auto', 255, 0], ['sqrt', 255, 0], ['log', 255, null],
    ['share', Math.round(255 * Math.min(1, values[brightest] / (openCells * openCells))), null],
  ]) {
    await page.select('#explore-contrast', contrast);
    assert.equal(await greyAt(brightest), top, `${contrast}: the largest value`);
    if (bottom !== null) {
      assert.equal(await greyAt(darkest, 'instant'), bottom, `${contrast}: the smallest`);
    }
  }
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('a slider dragged faster than the sums: stale positions are dropped, the last one shown', async () => {
  const page = await openExplore('view=explore&preset=open&wavelength=4&distance=25');
  const { updates, last } = await page.evaluate(async () => {
    performance.clearMeasures('explore-update');
    const slider = document.getElementById('distance-slider');
    // Fifty positions in one go, as a fast drag delivers them between answers.
    const start = Number(slider.value);
    for (let k = 1; k <= 50; ++k) {
      slider.value = String(start + k);
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    }
    const lastShown = document.getElementById('distance-box').value;
    while (!window.diffractionExplore.settled()) await new Promise((resolve) => setTimeout(resolve, 5));
    return { updates: performance.getEntriesByName('explore-update').length, last: lastShown };
  });
  // The first position, then the newest once the first is answered.
  assert.equal(updates, 2);
  assert.ok(Number(last) > 25 && Number(last) < 100, last);
  assert.equal(await page.$eval('#distance-box', (input) => input.value), last);
  assert.match(await page.evaluate(() => window.diffractionExplore.address()),
    new RegExp(`distance=${last.replace('.', '\\.')}&`));
  expectSameBytes(await downloadCsv(page),
    nativeCsv({ wavelength: '4', distance: last, model: 'intensity', preset: 'open' }),
    'the last position');
  await page.close();
});

test('"Save figure" is a PNG of the maps as shown with their scale and the barrier, '
  + '"Copy link" copies the address', async () => {
  const page = await openExplore('view=explore&preset=grating&wavelength=3&distance=30&colours=magma');
  const canvasBytes = (id) => page.evaluate((name) => {
    const canvas = document.getElementById(name);
    return { width: canvas.width, height: canvas.height,
      pixels: [...canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data] };
  }, id);
  const map = await canvasBytes('explore-intensity-map');
  const bar = await canvasBytes('explore-colour-bar');
  const png = await download(page, '#explore-save', '.png');
  // The figure at one device pixel a CSS pixel: lines of words, then the
  // intensity map at the left margin, the colour bar under the maps.
  const gap = 16;
  const figure = await page.evaluate(async (data, mapPixels, size) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const region = (x, y, w, h) => [...context.getImageData(x, y, w, h).data];
    // Where the whole map is, below the words.
    let top = -1;
    for (let y = 0; y + size.height <= bitmap.height && top < 0; ++y) {
      const found = region(16, y, size.width, size.height);
      if (found.every((value, k) => value === mapPixels[k])) top = y;
    }
    return { width: bitmap.width, top,
      map: top < 0 ? [] : region(16, top, size.width, size.height),
      bar: top < 0 ? [] : region(16, top + size.height + 16, size.barWidth, size.barHeight) };
  }, png.toString('base64'), map.pixels,
  { width: map.width, height: map.height, barWidth: bar.width, barHeight: bar.height });
  assert.ok(figure.top > 3 * 22, `the map at ${figure.top}`);
  assert.ok(figure.width >= 2 * map.width + 200 + 4 * gap, `${figure.width}`);
  assert.equal(firstDifference(Buffer.from(figure.map), Buffer.from(map.pixels), map.width), null);
  assert.equal(firstDifference(Buffer.from(figure.bar), Buffer.from(bar.pixels), bar.width), null);

  await page.browserContext().overridePermissions(site.server.url.replace(/\/some.*$/, ''),
    ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  await page.click('#explore-copy-link');
  await page.waitForFunction(() => document.getElementById('explore-action-note').textContent !== '');
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(copied, await page.evaluate(() => location.href));
  assert.match(copied, /view=explore&wavelength=3&distance=30&model=intensity&preset=grating&colours=magma/);
  await page.close();
});

test('the accessibility tree: named sliders and boxes, pressed cells, described pictures', async () => {
  const page = await openExplore('view=explore&preset=pinhole&wavelength=2&distance=20');
  const tree = await page.accessibility.snapshot({ interestingOnly: true });
  const nodes = [];
  const walk = (node) => {
    nodes.push(node);
    (node.children ?? []).forEach(walk);
  };
  walk(tree);
  const named = (role, name) => nodes.filter((n) => n.role === role && n.name === name);
  assert.equal(named('slider', 'Wavelength').length, 1);
  assert.equal(named('slider', 'Distance').length, 1);
  assert.equal(named('textbox', 'Wavelength in cells, typed').length, 1);
  assert.equal(named('textbox', 'Distance in cells, typed').length, 1);
  const cells = nodes.filter((n) => /^column \d+ row \d+$/.test(n.name ?? ''));
  assert.equal(cells.length, 400);
  const open = await page.evaluate(() => window.diffractionExplore.barrierRows());
  for (const cell of cells) {
    const [, column, row] = /column (\d+) row (\d+)/.exec(cell.name).map(Number);
    assert.equal(cell.pressed === true, open[row - 1][column - 1] === '.', cell.name);
  }
  const images = nodes.filter((n) => n.role === 'img' || n.role === 'image').map((n) => n.name);
  for (const model of ['instant model', 'intensity']) {
    const shape = new RegExp(`^The ${model} as colours, viridis: largest [\\d.]+ % of n² at x -?[\\d.]+, y -?[\\d.]+ cells from the axis$`);
    assert.ok(images.some((name) => shape.test(name)), images.join(' | '));
  }
  assert.ok(images.some((name) => name.startsWith("The program's picture")), images.join(' | '));
  // Each model's radio button is described by the field module's own words.
  const described = await page.$eval('input[name="model"][value="instant"]',
    (radio) => document.getElementById(radio.getAttribute('aria-describedby')).textContent);
  assert.match(described, /^instant: .*quarter-wavelength/);
  await page.close();
});

test('a missing or broken module: the view says so, instead of waiting for ever', async () => {
  // A copy of the page with its worker's script taken away, then with a
  // module that no browser compiles; served, and opened as a file, where the
  // embedded copies stand for them.
  const pageDir = requiredEnv('DIFFRACTION_WEB_PAGE_DIR');
  const dir = mkdtempSync(join(tmpdir(), 'diffraction-explore-page-'));
  const restore = (name) => cpSync(join(pageDir, name), join(dir, name));
  try {
    cpSync(pageDir, dir, { recursive: true });
    const cases = [
      ['served', () => rmSync(join(dir, 'explore-worker.js')), /could not load its computation/],
      ['served', () => {
        restore('explore-worker.js');
        writeFileSync(join(dir, 'explore-module.wasm'), 'not a module');
      }, /could not start its computation: it needs WebAssembly with exceptions/],
      ['file', () => rmSync(join(dir, 'explore-worker.js.js')), /could not load its computation/],
      ['file', () => {
        restore('explore-worker.js.js');
        writeFileSync(join(dir, 'explore-module.wasm.js'), '(window.diffractionEmbedded ??= {})' +
          "['explore-module.wasm'] = { base64: 'bm90IGEgbW9kdWxl' };\n");
      }, /could not start its computation: it needs WebAssembly with exceptions/],
    ];
    for (const [how, damage, words] of cases) {
      damage();
      const server = await servePage(dir);
      const page = await site.chromium.browser.newPage();
      try {
        const base = how === 'served' ? server.url : pathToFileURL(join(dir, 'index.html')).href;
        await page.goto(`${base}?view=explore`, { waitUntil: 'load' });
        await page.waitForFunction(() => !document.getElementById('explore-stop').hidden);
        assert.match(await page.$eval('#explore-stop', (line) => line.textContent), words);
      } finally {
        await page.close();
        await server.close();
      }
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('a drag sets every cell it crosses; a finger\'s tap toggles one cell', async () => {
  const page = await openExplore('view=explore&preset=closed&wavelength=4&distance=25');
  const centre = (column, row) => page.$eval(`button.cell[aria-label="column ${column} row ${row}"]`,
    (cell) => {
      const box = cell.getBoundingClientRect();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    });
  await page.$eval('#barrier-grid', (grid) => grid.scrollIntoView());
  const start = await centre(3, 7);
  const end = await centre(9, 7);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  await page.mouse.move(end.x, end.y, { steps: 12 });
  await page.mouse.up();
  await settled(page);
  const rows = await page.evaluate(() => window.diffractionExplore.barrierRows());
  assert.equal(rows[6], '##.......###########');
  assert.ok(rows.every((row, k) => k === 6 || row === '#'.repeat(20)));

  const tap = await centre(15, 12);
  await page.touchscreen.tap(tap.x, tap.y);
  await settled(page);
  const tapped = await page.evaluate(() => window.diffractionExplore.barrierRows());
  assert.equal(tapped[11], `${'#'.repeat(14)}.#####`);
  await page.close();
});
