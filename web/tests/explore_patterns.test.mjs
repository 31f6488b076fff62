// What a class sees in the Explore view, in headless Chromium: fringes at
// first sight, each named barrier's own pattern at its suggested numbers,
// the instant model moving through its period (its average half the
// intensity), the side view meeting the screen, and the theory beside the
// profile as the field module gives it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';

import { requiredEnv, servedPageAndBrowser } from './harness.mjs';

const site = servedPageAndBrowser();
const kPoints = 100;

async function openExplore(query = '') {
  const page = await site.chromium.browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.problems = problems;
  await page.setViewport({ width: 1366, height: 768 });
  await page.goto(`${site.server.url}?view=explore${query}`, { waitUntil: 'load' });
  await settled(page);
  return page;
}

function settled(page) {
  return page.waitForFunction(() => window.diffractionExplore?.settled());
}

const shownValues = (page) => page.evaluate(() => window.diffractionExplore.shownValues());
const at = (i, j) => (i - 1) * kPoints + (j - 1);

// The bright fringes along a row: local maxima of at least `share` of the
// row's largest value.
function brightFringes(values, row, share = 0.1) {
  const line = Array.from({ length: kPoints }, (_, k) => values[at(k + 1, row)]);
  const largest = Math.max(...line);
  let fringes = 0;
  for (let k = 1; k < kPoints - 1; ++k) {
    if (line[k] > line[k - 1] && line[k] >= line[k + 1] && line[k] >= share * largest) ++fringes;
  }
  return fringes;
}

// The map turned about its diagonal: columns become rows.
function transposed(values) {
  return Array.from({ length: values.length }, (_, k) => values[at((k % kPoints) + 1,
    Math.floor(k / kPoints) + 1)]);
}

// How alike two maps are: the correlation of their values, 1 for the same
// pattern at any brightness.
function correlation(a, b) {
  const mean = (v) => v.reduce((s, x) => s + x, 0) / v.length;
  const [ma, mb] = [mean(a), mean(b)];
  let ab = 0;
  let aa = 0;
  let bb = 0;
  for (let k = 0; k < a.length; ++k) {
    ab += (a[k] - ma) * (b[k] - mb);
    aa += (a[k] - ma) ** 2;
    bb += (b[k] - mb) ** 2;
  }
  return ab / Math.sqrt(aa * bb);
}

test('the view opens on the intensity of a setup with five bright fringes along the axis row',
  async () => {
    const page = await openExplore();
    assert.equal(await page.$eval('input[name="model"]:checked', (radio) => radio.value),
      'intensity');
    const values = await shownValues(page);
    for (const row of [29, 30]) {
      const fringes = brightFringes(values.intensity, row);
      assert.ok(fringes >= 5, `row ${row}: ${fringes} bright fringes`);
    }
    // Both models are on the screen, each with its caption.
    for (const id of ['explore-intensity-map', 'explore-instant-map']) {
      const caption = await page.$eval(`#${id}`, (map) =>
        document.getElementById(map.getAttribute('aria-describedby')).textContent);
      assert.match(caption, id.includes('intensity') ? /^Intensity/ : /^Instant model/);
    }
    assert.match(await page.$eval('#explore-picture-caption', (p) => p.textContent),
      /instant model/);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

test('each named barrier at its suggested numbers shows a pattern unlike the open barrier\'s',
  async () => {
    const page = await openExplore();
    const presets = await page.$$eval('#explore-preset option', (options) =>
      options.map((option) => option.value).filter((name) => name && !['open', 'closed']
        .includes(name)));
    assert.ok(presets.length >= 7, presets.join(' '));
    for (const name of presets) {
      await page.select('#explore-preset', name);
      await settled(page);
      const own = await shownValues(page);
      const numbers = await page.evaluate(() => [document.getElementById('wavelength-box').value,
        document.getElementById('distance-box').value]);
      // The same numbers on an open barrier.
      await page.$eval('#barrier-clear', (button) => button.click());
      await page.$eval('#barrier-invert', (button) => button.click());
      await settled(page);
      const open = await shownValues(page);
      const alike = correlation(own.intensity, open.intensity);
      assert.ok(alike < 0.75, `${name} at λ ${numbers[0]}, D ${numbers[1]}: correlation ` +
        `${alike.toFixed(3)} with the open barrier`);
      // Its own fringes along the axis row or column, side lobes of a few
      // percent included (the pinhole, smaller than any fringe, spreads into
      // one spot).
      if (name !== 'pinhole') {
        const across = Math.max(brightFringes(own.intensity, 30, 0.03),
          brightFringes(transposed(own.intensity), 30, 0.03));
        assert.ok(across >= 3, `${name} at λ ${numbers[0]}, D ${numbers[1]}: ${across} fringes`);
      }
    }
    await page.close();
  });

test('Play: frames advance through the period, a period\'s average of the drawn instant values '
  + 'is half the intensity, and the side view moves', async () => {
  const page = await openExplore('&preset=double-slit&wavelength=3&distance=30');
  await page.click('#explore-play');
  assert.equal(await page.$eval('#explore-play', (b) => b.getAttribute('aria-pressed')), 'true');
  await page.waitForFunction(() => window.diffractionExplore.framesDrawn().length >= 5);
  const phases = (await page.evaluate(() => window.diffractionExplore.framesDrawn()))
    .map((frame) => frame.phase);
  for (let k = 1; k < phases.length; ++k) {
    const step = (phases[k] - phases[k - 1] + 1) % 1;
    assert.ok(step > 0 && step < 0.5, `phases ${phases.join(' ')}`);
  }
  assert.match(await page.$eval('#explore-phase', (s) => s.textContent), /ωt = 0\.\d\d of a period/);
  assert.ok(await page.evaluate(() => performance.getEntriesByName('explore-frame').length) >= 5);
  await page.click('#explore-play');
  assert.equal(await page.evaluate(() => window.diffractionExplore.playing()), false);

  // Eight phases a period apart by an eighth: their mean is half S² + C².
  const { intensity, openCells } = await shownValues(page);
  const sum = new Array(kPoints * kPoints).fill(0);
  const sides = [];
  for (let k = 0; k < 8; ++k) {
    const frame = await page.evaluate((phase) => window.diffractionExplore.showPhase(phase), k / 8);
    frame.instant.forEach((value, n) => {
      sum[n] += value / 8;
    });
    sides.push(frame.side);
  }
  const tolerance = 1e-9 * openCells * openCells;
  for (let n = 0; n < sum.length; ++n) {
    assert.ok(Math.abs(sum[n] - intensity[n] / 2) <= tolerance,
      `point ${n}: mean ${sum[n]}, half the intensity ${intensity[n] / 2}`);
  }
  // The side view's wave changes with the phase.
  const moved = sides[0].filter((value, n) => Math.abs(value - sides[2][n]) > 1e-6).length;
  assert.ok(moved > sides[0].length / 2, `${moved} of ${sides[0].length} side points moved`);
  await page.close();
});

test('Play stops by itself when the page is hidden and asks for no frame while stopped',
  async () => {
    const page = await openExplore('&preset=ring&wavelength=2&distance=25');
    await page.click('#explore-play');
    await page.waitForFunction(() => window.diffractionExplore.framesDrawn().length >= 2);
    const asked = await page.evaluate(async () => {
      let frames = 0;
      const request = window.requestAnimationFrame;
      window.requestAnimationFrame = (callback) => {
        frames += 1;
        return request(callback);
      };
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
      // A frame asked for before may still come; none after it.
      await new Promise((resolve) => setTimeout(resolve, 200));
      const drawn = window.diffractionExplore.framesDrawn().length;
      frames = 0;
      await new Promise((resolve) => setTimeout(resolve, 400));
      return { frames, more: window.diffractionExplore.framesDrawn().length - drawn,
        playing: window.diffractionExplore.playing() };
    });
    assert.deepEqual(asked, { frames: 0, more: 0, playing: false });
    assert.equal(await page.$eval('#explore-play', (b) => b.getAttribute('aria-pressed')), 'false');
    await page.close();
  });

test('the side view at z = D is the screen\'s row of the same model', async () => {
  for (const query of ['&preset=double-slit&wavelength=2&distance=25',
    '&preset=grating&wavelength=3&distance=30', '&preset=cross&wavelength=4.5&distance=12']) {
    const page = await openExplore(query);
    const { intensity, side } = await shownValues(page);
    for (let i = 1; i <= kPoints; ++i) {
      assert.equal(side.intensity[(side.depths - 1) * kPoints + (i - 1)], intensity[at(i, side.row)],
        `${query}: point ${i}`);
    }
    // The wave at the program's moment: its square is the instant model there.
    const { instant } = await shownValues(page);
    for (let i = 1; i <= kPoints; i += 7) {
      const wave = side.wave[(side.depths - 1) * kPoints + (i - 1)];
      assert.ok(Math.abs(wave * wave - instant[at(i, side.row)]) <= 1e-6 * (1 + instant[at(i, side.row)]),
        `${query}: point ${i}`);
    }
    await page.close();
  }
});

// The native renderer's --field table of a model, value by point.
function nativeField(model, wavelength, distance, preset) {
  const result = spawnSync(requiredEnv('DIFFRACTION_RENDER_PROGRAM'), ['--wavelength', wavelength,
    '--distance', distance, '--preset', preset, '--model', model, '--field', '-'],
  { maxBuffer: 1 << 24 });
  assert.equal(result.status, 0, String(result.stderr));
  const values = new Array(kPoints * kPoints);
  for (const line of result.stdout.toString().trim().split('\n').slice(1)) {
    const [i, j, value] = line.split(',');
    values[at(Number(i), Number(j))] = Number(value);
  }
  return values;
}

test('theory on the profile: the far fields, the slits\' readout and orders, the warnings, all '
  + 'the field module\'s', async () => {
  const page = await openExplore('&preset=double-slit&wavelength=2&distance=25' +
    '&far=fraunhofer,fraunhofer-squares');
  const shown = await shownValues(page);
  // The far fields along row 30 are the renderer's models of the same name.
  for (const model of ['fraunhofer', 'fraunhofer-squares']) {
    const native = nativeField(model, '2', '25', 'double-slit');
    for (let i = 1; i <= kPoints; ++i) {
      const expected = native[at(i, 30)];
      assert.ok(Math.abs(shown.farFields[model][i - 1] - expected) <= 1e-6 * (1 + expected),
        `${model} at i ${i}: ${shown.farFields[model][i - 1]}, the renderer's ${expected}`);
    }
  }
  assert.match(shown.slits, /^2 vertical slits, 2 cells wide and 12 high, d = 6 cells .*λD\/d = 8\.33/);
  // Five orders on the screen, one fringe apart, each on a bright fringe of
  // the intensity (within a cell).
  assert.equal(shown.orders.length, 5);
  for (const place of shown.orders) {
    const i = Math.round(place + 29.5);
    const near = [i - 1, i, i + 1].map((k) => shown.intensity[at(k, 30)]);
    const neighbours = [i - 3, i + 3].map((k) => shown.intensity[at(k, 30)]);
    assert.ok(Math.max(...near) > Math.max(...neighbours), `order at x ${place}`);
  }
  // Drawn when asked for, named in the caption; computed only then.
  await page.click('input[name="far-field"][value="fraunhofer"]');
  await settled(page);
  assert.match(await page.$eval('#explore-profile-caption', (p) => p.textContent),
    /the far field of the cells as lit squares .*orders d sin θ = mλ/);
  assert.match(await page.evaluate(() => window.diffractionExplore.address()),
    /far=fraunhofer-squares&|far=fraunhofer-squares$/);
  assert.equal((await shownValues(page)).farFields.fraunhofer, null);
  // At a wavelength of 2 the instant model's bands are the screen's sampling
  // somewhere: warned in the field module's words; at 5 and 30 nothing is.
  assert.ok(shown.warnings.instant.some((line) => /^Warning: .*two screen points/.test(line)),
    shown.warnings.instant.join(' | '));
  assert.ok(await page.$eval('#explore-warnings', (list) => list.textContent.includes('Instant model: Warning')));
  await page.close();

  const quiet = await openExplore('&preset=double-slit&wavelength=5&distance=30');
  const calm = await shownValues(quiet);
  assert.deepEqual(calm.warnings, { instant: [], intensity: [] });
  assert.equal(await quiet.$eval('#explore-warnings', (list) => list.children.length), 0);
  await quiet.close();
  // A barrier that is not slits has no readout and no orders.
  const ring = await openExplore('&preset=ring&wavelength=2&distance=25');
  const rings = await shownValues(ring);
  assert.equal(rings.slits, '');
  assert.deepEqual(rings.orders, []);
  await ring.close();
});
