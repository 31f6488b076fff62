// What the page tests share: the built page served from a subpath of a
// server on the loopback address, headless Chromium driven through
// puppeteer-core, and the native batch renderer for the expected pictures.
import { spawnSync } from 'node:child_process';
import {
  createReadStream, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync,
} from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { after, before } from 'node:test';
import { pathToFileURL } from 'node:url';

import puppeteer from 'puppeteer-core';

export const kChromium = process.env.DIFFRACTION_CHROMIUM ?? '/usr/bin/chromium';

export function requiredEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must name ${name.toLowerCase().replaceAll('_', ' ')}`);
  return value;
}

// The built page's facts and colour maps, the modules its build writes.
export async function pageModule(name) {
  return import(pathToFileURL(join(requiredEnv('DIFFRACTION_WEB_PAGE_DIR'), name)).href);
}

// The page is served below this path, as it would be from any folder of a site.
export const kSubpath = '/some/folder/diffraction/';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
};

// A static server for the page folder on 127.0.0.1, at a free port.
export async function servePage(pageDir) {
  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    if (!url.pathname.startsWith(kSubpath)) {
      response.writeHead(404).end();
      return;
    }
    let relative = decodeURIComponent(url.pathname.slice(kSubpath.length)) || 'index.html';
    relative = normalize(relative);
    if (relative.startsWith('..')) {
      response.writeHead(403).end();
      return;
    }
    const path = join(pageDir, relative);
    try {
      if (!statSync(path).isFile()) throw new Error('not a file');
    } catch {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': kTypes[extname(path)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    createReadStream(path).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}${kSubpath}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// The built page served and a browser, for the tests of one file: started
// before its first test and closed after its last.
export function servedPageAndBrowser() {
  const site = {};
  before(async () => {
    site.server = await servePage(requiredEnv('DIFFRACTION_WEB_PAGE_DIR'));
    site.chromium = await launchBrowser();
  });
  after(async () => {
    await site.chromium?.close();
    await site.server?.close();
  });
  return site;
}

// Headless Chromium with a profile of its own that is removed afterwards.
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'diffraction-chromium-'));
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  // Chromium refuses to start its sandbox as root (CI runs as root).
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: kChromium,
    headless: true,
    args,
    defaultViewport: { width: 1600, height: 1000 },
  });
  return {
    browser,
    close: async () => {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Headless Firefox, where the tests are given one (DIFFRACTION_FIREFOX), with
// a profile of its own that is removed afterwards.
export async function launchFirefox() {
  const profile = mkdtempSync(join(tmpdir(), 'diffraction-firefox-'));
  const browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: process.env.DIFFRACTION_FIREFOX,
    headless: true,
    userDataDir: profile,
    defaultViewport: { width: 1600, height: 1000 },
  });
  return {
    browser,
    close: async () => {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A fresh page at the simulator, its first prompt shown.
export async function openPage(browser, url) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('console', (message) => {
    if (message.type() === 'error') problems.push(message.text());
  });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.diffractionPage?.timing.firstPrompt != null);
  page.problems = problems;
  return page;
}

export function consoleText(page) {
  return page.evaluate(() => window.diffractionPage.consoleText());
}

// Types text into the page as key presses.
export async function type(page, text) {
  await page.keyboard.type(text);
}

export async function press(page, key, modifiers = []) {
  for (const modifier of modifiers) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  for (const modifier of [...modifiers].reverse()) await page.keyboard.up(modifier);
}

// Waits until the console shows `expected` as its last line.
export async function waitForConsoleLine(page, expected) {
  await page.waitForFunction(
    (line) => window.diffractionPage.consoleText().split('\n').at(-1) === line, {}, expected);
}

// Waits until the run is at the barrier: the graphics started, the editor
// taking the cells.
export async function waitForBarrier(page) {
  await page.waitForFunction(() => window.diffractionPage.phase() === 'barrier');
}

// The line under the picture once the run has ended.
export async function endedText(page) {
  await page.waitForFunction(() => window.diffractionPage.ended());
  return page.evaluate(() => window.diffractionPage.endedText());
}

// Waits until the run has taken in every key typed and waits for the next
// (or has ended), its screen shown.
export async function waitForIdle(page) {
  await page.waitForFunction(() => window.diffractionPage.idle());
}

// The canvas as RGBA bytes.
export async function canvasPixels(page) {
  const base64 = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return btoa(text);
  });
  return Buffer.from(base64, 'base64');
}

// A PNG's pixels as RGBA bytes, decoded by the browser without colour changes.
export async function pngPixels(page, png) {
  const base64 = await page.evaluate(async (data) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
      { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    let text = '';
    for (let i = 0; i < pixels.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }, png.toString('base64'));
  return Buffer.from(base64, 'base64');
}

// The batch renderer's picture of a run: status, standard output, PNG bytes.
export function renderNative(wavelength, distance, barrierText) {
  const dir = mkdtempSync(join(tmpdir(), 'diffraction-page-test-'));
  try {
    const barrier = join(dir, 'barrier.txt');
    const png = join(dir, 'screen.png');
    writeFileSync(barrier, barrierText);
    const result = spawnSync(requiredEnv('DIFFRACTION_RENDER_PROGRAM'), [
      '--wavelength', wavelength, '--distance', distance, '--aperture', barrier, '--png', png,
    ], { encoding: 'buffer' });
    let picture = null;
    try {
      picture = readFileSync(png);
    } catch {
      picture = null;
    }
    return { status: result.status, stdout: result.stdout.toString('utf8'), png: picture };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The batch renderer's picture of a preset.
export function renderPreset(wavelength, distance, preset) {
  const dir = mkdtempSync(join(tmpdir(), 'diffraction-page-test-'));
  try {
    const png = join(dir, 'screen.png');
    const result = spawnSync(requiredEnv('DIFFRACTION_RENDER_PROGRAM'), [
      '--wavelength', wavelength, '--distance', distance, '--preset', preset, '--png', png,
    ]);
    if (result.status !== 0) throw new Error(`renderer: ${result.status} ${result.stderr}`);
    return readFileSync(png);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// A barrier's file text and its 400 cell keys in the editor's order.
export function barrierFromRows(rows) {
  const text = rows.join('\n') + '\n';
  let keys = '';
  for (let column = 0; column < 20; ++column) {
    for (let row = 0; row < 20; ++row) keys += rows[row][column] === '.' ? ' ' : '#';
  }
  return { rows, text, keys };
}

// The program's two prompts, as the console shows them.
export const kFirstPrompt = 'Podaj długość fali (50-200):';
export const kSecondPrompt = 'Podaj odległość do ekranu (20-100):';

// A double slit with a bar across it: open and opaque cells in every column,
// so that a cell more or less shifts the whole picture.
export const kBarredDoubleSlit = barrierFromRows(Array.from({ length: 20 }, (_, row) => {
  if (row < 3 || row > 16) return '####################';
  if (row === 9) return '##..##########..####';
  return '##...##########...##';
}));

// The first pixel where two RGBA pictures differ, or null.
export function firstDifference(actual, expected, width = 640) {
  if (actual.length !== expected.length) return `sizes ${actual.length} and ${expected.length}`;
  for (let i = 0; i < actual.length; i += 4) {
    if (actual.readUInt32BE(i) !== expected.readUInt32BE(i)) {
      const pixel = i / 4;
      const rgb = (b) => [b[i], b[i + 1], b[i + 2]].join(',');
      return `pixel (${pixel % width}, ${Math.floor(pixel / width)}): ` +
        `page ${rgb(actual)}, renderer ${rgb(expected)}`;
    }
  }
  return null;
}
