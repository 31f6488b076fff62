// The page's facts (page-facts.js, written at build time) held against the
// program itself: the native renderer's presets, sizes, names and axis, and
// the Run view's own prompt for the line limit.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import {
  consoleText, kFirstPrompt, openPage, pageModule, requiredEnv, servedPageAndBrowser, type,
} from './harness.mjs';

const facts = await pageModule('page-facts.js');
const colours = await pageModule('explore-colours.js');

function render(...args) {
  return spawnSync(requiredEnv('DIFFRACTION_RENDER_PROGRAM'), args, { encoding: 'utf8' });
}

// The keys' cell (column, row) from 1, by the facts' order.
const keyAt = (keys, column, row) =>
  keys[(column - 1) * facts.kCellOrder.column + (row - 1) * facts.kCellOrder.row];

test('the presets are the renderer\'s: names, descriptions and every cell', () => {
  const listing = render('--list-presets');
  assert.equal(listing.status, 0);
  const blocks = listing.stdout.trimEnd().split('\n\n').map((block) => block.split('\n'));
  const size = facts.kBarrierSize;
  assert.equal(blocks.length, facts.kPresets.length);
  facts.kPresets.forEach((preset, n) => {
    const [title, ...barrier] = blocks[n];
    assert.equal(title, `${preset.name} - ${preset.description}`);
    assert.equal(preset.keys.length, facts.kCellCount);
    const rows = Array.from({ length: size }, (_, row) => Array.from({ length: size },
      (__, column) => (keyAt(preset.keys, column + 1, row + 1) === facts.kOpenCellKey ? '.'
        : '#')).join(''));
    assert.deepEqual(rows, barrier, preset.name);
    assert.ok(render('--wavelength', preset.wavelength, '--distance', preset.distance,
      '--preset', preset.name).status === (preset.keys.includes(facts.kOpenCellKey) ? 0 : 200),
    `${preset.name} at its suggested numbers`);
  });
  assert.notEqual(facts.kOpenCellKey, facts.kOpaqueCellKey);
});

test('the screen\'s sizes and its optical axis are the renderer\'s', () => {
  const dir = mkdtempSync(join(tmpdir(), 'diffraction-facts-'));
  try {
    const png = join(dir, 'screen.png');
    assert.equal(render('--wavelength', '5', '--distance', '30', '--preset', 'open', '--png',
      png).status, 0);
    const header = readFileSync(png);
    assert.equal(header.readUInt32BE(16), facts.kScreenWidth);
    assert.equal(header.readUInt32BE(20), facts.kScreenHeight);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  // The open barrier is symmetric about its centre: its intensity about the axis.
  const csv = render('--wavelength', '3', '--distance', '20', '--preset', 'single-slit',
    '--model', 'intensity', '--field', '-');
  assert.equal(csv.status, 0);
  const rows = csv.stdout.trimEnd().split('\n').slice(1).map((line) => line.split(','));
  const points = facts.kScreenPoints;
  assert.equal(rows.length, points * points);
  assert.deepEqual(rows.at(-1).slice(0, 2), [String(points), String(points)]);
  const value = (i, j) => Number(rows[(i - 1) * points + (j - 1)][2]);
  const mirror = (i) => 2 * facts.kOpticalAxisPoint - i;
  for (const [i, j] of [[1, 1], [10, 29], [29, 30], [40, 7], [58, 58]]) {
    assert.ok(Math.abs(value(i, j) - value(mirror(i), mirror(j))) <= 1e-9 * value(i, j),
      `(${i}, ${j}) against its mirror`);
  }
  assert.notEqual(value(1, 1), value(2, 1));
  assert.equal(facts.kPictureSize, 2 * points);
});

test('the models, colour maps and contrasts are names the renderer takes', () => {
  const dir = mkdtempSync(join(tmpdir(), 'diffraction-facts-'));
  try {
    const figure = join(dir, 'figure.svg');
    const base = ['--wavelength', '4', '--distance', '25', '--preset', 'double-slit'];
    for (const model of facts.kModels) {
      assert.equal(render(...base, '--model', model, '--field', join(dir, 'field.csv')).status, 0,
        model);
    }
    for (const [option, names] of [['--colormap', facts.kColourMapNames],
      ['--contrast', facts.kContrastNames]]) {
      for (const name of names) {
        assert.equal(render(...base, '--figure', figure, option, name).status, 0, name);
      }
      assert.notEqual(render(...base, '--figure', figure, option, 'toString').status, 0);
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
  assert.deepEqual(Object.keys(colours.kColourMaps), facts.kColourMapNames);
  for (const table of Object.values(colours.kColourMaps)) assert.equal(table.length, 3 * 256);
});

test('the version is the programs\'', () => {
  const version = render('--version');
  assert.equal(version.status, 0);
  assert.equal(version.stdout, `diffraction-render ${facts.kVersion}\n`);
});

const site = servedPageAndBrowser();

test('the prompt takes the facts\' longest line, and the run starts in their first phase',
  async () => {
    const page = await openPage(site.chromium.browser, site.server.url);
    assert.equal(await page.evaluate(() => window.diffractionPage.phase()), facts.kRunPhases[0]);
    await type(page, '7'.repeat(facts.kLongestLine + 10));
    await page.waitForFunction((length) =>
      window.diffractionPage.consoleText().split('\n').at(-1).length >= length, {},
    facts.kLongestLine);
    await page.waitForFunction(() => window.diffractionPage.idle());
    assert.equal(await consoleText(page), `${kFirstPrompt}\n${'7'.repeat(facts.kLongestLine)}`);
    await page.close();
  });
