// The Explore view for every student, in headless Chromium: the map and the
// control being moved on the screen together at the widths of laptops,
// projectors and phones, grid cells large enough to hit with a visible focus
// ring, sliders fine enough to aim with and boxes that refuse what their
// slider cannot show, what a screen reader hears, and axe-core's rules.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';

import { servedPageAndBrowser } from './harness.mjs';

const site = servedPageAndBrowser();
const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

async function openExplore(query = '', viewport = { width: 1366, height: 768 }) {
  const page = await site.chromium.browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.problems = problems;
  await page.setViewport(viewport);
  await page.goto(`${site.server.url}?view=explore${query}`, { waitUntil: 'load' });
  await settled(page);
  return page;
}

function settled(page) {
  return page.waitForFunction(() => window.diffractionExplore?.settled());
}

// Whether an element's whole box is inside the window.
function inWindow(page, selector) {
  return page.$eval(selector, (element) => {
    const box = element.getBoundingClientRect();
    return { top: Math.round(box.top), bottom: Math.round(box.bottom),
      whole: box.top >= 0 && box.left >= 0 && box.bottom <= window.innerHeight + 0.5
        && box.right <= window.innerWidth + 0.5 };
  });
}

// WCAG's contrast of two CSS colours (rgb() as computed).
function contrast(first, second) {
  const luminance = (css) => {
    const [r, g, b] = css.match(/[\d.]+/g).slice(0, 3).map(Number).map((c) => {
      const s = c / 255;
      return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [a, b] = [luminance(first), luminance(second)].sort((x, y) => y - x);
  return (a + 0.05) / (b + 0.05);
}

const kViewports = [
  { width: 1000, height: 700 }, { width: 1093, height: 614 }, { width: 1024, height: 768 },
  { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 },
];

test('at laptop, projector and phone sizes the maps stay in view beside the control being moved',
  async () => {
    for (const viewport of kViewports) {
      const size = `${viewport.width}x${viewport.height}`;
      const page = await openExplore('&preset=double-slit', viewport);
      // From the keyboard: each slider stepped, then a cell of the grid toggled.
      for (const control of ['#wavelength-slider', '#distance-slider', 'button.cell[tabindex="0"]']) {
        await page.focus(control);
        await page.keyboard.press(control.startsWith('button') ? 'ArrowDown' : 'ArrowRight');
        if (control.startsWith('button')) await page.keyboard.press('Space');
        await settled(page);
        const moved = control.startsWith('button') ? 'button.cell:focus' : control;
        for (const selector of [moved, '#explore-intensity-map', '#explore-instant-map']) {
          const place = await inWindow(page, selector);
          assert.ok(place.whole, `${size}, ${control}: ${selector} at ${place.top} to ${place.bottom}`);
        }
      }
      // Every cell is at least 24 by 24 CSS pixels.
      const smallest = await page.$$eval('#barrier-grid button.cell', (cells) => cells.reduce((least, cell) => {
        const box = cell.getBoundingClientRect();
        return Math.min(least, box.width, box.height);
      }, Infinity));
      assert.ok(smallest >= 24, `${size}: a cell of ${smallest} px`);
      assert.deepEqual(page.problems, []);
      await page.close();
    }
  });

test('the focus ring on an open and on a closed cell contrasts at least 3:1 with the cell',
  async () => {
    const page = await openExplore('&preset=single-slit');
    // Column 10 row 4 is closed, row 5 below it open; the arrows move the focus.
    await page.focus('button.cell[tabindex="0"]');
    await page.evaluate(() => document.querySelector('button.cell[aria-label="column 10 row 4"]')
      .focus());
    for (const [key, open] of [[null, false], ['ArrowDown', true]]) {
      if (key) await page.keyboard.press(key);
      const { ring, cell, width, pressed } = await page.evaluate(() => {
        const focused = document.activeElement;
        const style = getComputedStyle(focused);
        return { ring: style.outlineColor, width: parseFloat(style.outlineWidth),
          cell: style.backgroundColor, pressed: focused.getAttribute('aria-pressed') };
      });
      assert.equal(pressed, String(open));
      assert.ok(width >= 2, `a ring of ${width} px`);
      const ratio = contrast(ring, cell);
      assert.ok(ratio >= 3, `${open ? 'open' : 'closed'} cell: ring ${ring} on ${cell}, ${ratio.toFixed(2)}:1`);
    }
    await page.close();
  });

test('a slider steps by a small share of its value, its box follows, and a box refuses what '
  + 'the slider cannot show', async () => {
  const page = await openExplore('&preset=double-slit&wavelength=2&distance=25');
  await page.focus('#wavelength-slider');
  const values = [];
  for (let k = 0; k < 3; ++k) {
    await page.keyboard.press('ArrowRight');
    values.push(await page.$eval('#wavelength-box', (box) => Number(box.value)));
  }
  let previous = 2;
  for (const value of values) {
    assert.ok(value > previous && value / previous < 1.03, `${previous} then ${value}`);
    previous = value;
  }
  assert.equal(await page.$eval('#wavelength-slider', (s) => s.getAttribute('aria-valuetext')),
    `${values.at(-1)} cells`);
  await settled(page);

  // Typed: the box's own value while typed, and beyond the slider refused at
  // the entry's end with a message, the setup kept; an empty box likewise.
  const box = await page.$('#distance-box');
  for (const typed of ['250', '', '0', 'abc']) {
    await box.click({ clickCount: 3 });
    await page.keyboard.press('Backspace');
    if (typed) await box.type(typed);
    await page.keyboard.press('Enter');
    assert.equal(await page.$eval('#distance-box', (b) => b.value), '25', `typed "${typed}"`);
    assert.match(await page.$eval('#distance-message', (m) => m.textContent),
      /is not a distance the slider shows \(a number from 1 to 200\); it stays 25\./);
  }
  await box.click({ clickCount: 3 });
  await box.type('37.5');
  await page.keyboard.press('Enter');
  await settled(page);
  assert.equal(await page.$eval('#distance-message', (m) => m.textContent), '');
  assert.match(await page.evaluate(() => window.diffractionExplore.address()), /distance=37\.5&/);
  // The profile's box names its line and refuses a row beyond the screen.
  assert.equal(await page.$eval('#profile-index', (input) => input.labels[0].textContent),
    'row number');
  const row = await page.$('#profile-index');
  await row.click({ clickCount: 3 });
  await row.type('150');
  await page.keyboard.press('Enter');
  assert.equal(await page.$eval('#profile-index', (input) => input.value), '30');
  assert.match(await page.$eval('#profile-index-message', (m) => m.textContent), /not a row/);
  await page.close();
});

// Counts what the view's live regions say while `act` runs and for a while
// after, by their politeness.
async function announcements(page, act) {
  await page.evaluate(() => {
    window.heard = { polite: [], assertive: [] };
    for (const observer of window.listening ?? []) observer.disconnect();
    window.listening = [];
    const regions = document.querySelectorAll('#explore-view [role="status"], '
      + '#explore-view [role="alert"], #explore-view [aria-live]');
    for (const region of regions) {
      const kind = region.getAttribute('role') === 'alert'
        || region.getAttribute('aria-live') === 'assertive' ? 'assertive' : 'polite';
      const observer = new MutationObserver(() => {
        if (region.textContent.trim()) window.heard[kind].push(region.textContent);
      });
      observer.observe(region, { childList: true, characterData: true, subtree: true });
      window.listening.push(observer);
    }
  });
  await act();
  await new Promise((resolve) => setTimeout(resolve, 1500));
  return page.evaluate(() => window.heard);
}

test('a screen reader hears the setup once the slider rests, and an alert only after an entry',
  async () => {
    const page = await openExplore('&preset=double-slit&wavelength=2&distance=25');
    await page.focus('#wavelength-slider');
    const stepping = await announcements(page, async () => {
      for (let k = 0; k < 30; ++k) {
        await page.keyboard.press('ArrowRight');
        await new Promise((resolve) => setTimeout(resolve, 150));
      }
    });
    assert.equal(stepping.assertive.length, 0, stepping.assertive.join(' | '));
    assert.equal(stepping.polite.length, 1, stepping.polite.join(' | '));
    const wavelength = await page.$eval('#wavelength-box', (b) => b.value);
    assert.match(stepping.polite[0], new RegExp(`^Wavelength ${wavelength}, distance 25: 48 open cells`));

    // Typing "0.5" says nothing until the entry ends; "0" alone is refused then.
    const box = await page.$('#wavelength-box');
    const typing = await announcements(page, async () => {
      await box.click({ clickCount: 3 });
      await box.type('0.5');
    });
    assert.equal(typing.assertive.length, 0, typing.assertive.join(' | '));
    const entry = await announcements(page, async () => {
      await box.click({ clickCount: 3 });
      await box.type('0');
      await page.keyboard.press('Enter');
    });
    assert.equal(entry.assertive.length, 1, entry.assertive.join(' | '));
    assert.match(entry.assertive[0], /"0" is not a wavelength the slider shows/);

    // Closing the last open cell is an entry: its stop is an alert.
    const stop = await announcements(page, async () => {
      await page.$eval('#barrier-clear', (button) => button.click());
    });
    assert.equal(stop.assertive.length, 1, stop.assertive.join(' | '));
    assert.match(stop.assertive[0], /no cell is open/);
    await page.close();
  });

async function axeViolations(page) {
  await page.addScriptTag({ path: axePath });
  return page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  });
}

test('axe-core finds no violation in any state of the view', async () => {
  const states = [
    ['the opening view', '', async () => {}],
    ['the instant model with far fields asked for', '&far=fraunhofer', async (page) => {
      await page.click('input[name="model"][value="instant"]');
    }],
    ['a stop', '&preset=closed', async () => {}],
    ['playing, the side view\'s intensity, a column\'s profile', '&preset=ring', async (page) => {
      await page.click('input[name="side"][value="intensity"]');
      await page.click('input[name="profile-line"][value="column"]');
      await page.click('#explore-play');
    }],
    ['a refused number', '', async (page) => {
      const box = await page.$('#wavelength-box');
      await box.click({ clickCount: 3 });
      await box.type('500');
      await page.keyboard.press('Enter');
    }],
    ['a phone', '', async () => {}, { width: 390, height: 844, isMobile: true, hasTouch: true }],
  ];
  for (const [name, query, act, viewport] of states) {
    const page = await openExplore(query, viewport);
    await act(page);
    await settled(page);
    assert.deepEqual(await axeViolations(page), [], name);
    await page.close();
  }
});
