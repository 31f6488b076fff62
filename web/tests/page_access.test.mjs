// The page for a screen reader, for low vision and on a bad network: the
// canvas named by what it shows, the console's log that only grows, the end
// of a run announced, Polish marked as Polish, every text and control in
// contrast, and a load that fails in words and recovers with Retry.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  canvasPixels, endedText, openPage, press, servedPageAndBrowser, type, waitForBarrier,
  waitForIdle, kFirstPrompt, kSecondPrompt,
} from './harness.mjs';

const site = servedPageAndBrowser();

// The accessibility tree as Chromium gives it to assistive technology.
async function accessibilityTree(page) {
  const cdp = await page.createCDPSession();
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  await cdp.detach();
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  // The text inside a node: its static texts in order.
  const textOf = (node) => (node.role?.value === 'StaticText' ? node.name.value
    : (node.childIds ?? []).map((id) => byId.get(id)).filter(Boolean).map(textOf).join(''));
  return { nodes, textOf };
}

test('the tree names the canvas by what it shows and announces the end of a run', async () => {
  const page = await openPage(site.chromium.browser, site.server.url);
  const canvasName = async () => {
    const { nodes } = await accessibilityTree(page);
    const images = nodes.filter((node) => node.role?.value === 'image' && !node.ignored);
    assert.equal(images.length, 1);
    return images[0].name.value;
  };
  await type(page, '4 25');
  await press(page, 'Enter');
  await waitForBarrier(page);
  await type(page, ' '.repeat(3) + '#'.repeat(17) + '  ');
  await waitForIdle(page);
  assert.equal(await canvasName(),
    'The barrier of 20 by 20 cells, 22 of 400 decided: 5 open (in columns 1–2; rows 1–3). ' +
    'The run waits for the next cell\'s key.');
  await page.evaluate(() => window.diffractionPage.typeCellKeys('#'.repeat(378)));
  await waitForIdle(page);
  const described = new RegExp('^The barrier of 20 by 20 cells, 400 of 400 decided: 5 open ' +
    '\\(in columns 1–2; rows 1–3\\)\\. The picture of the field on the screen, 100 by 100 ' +
    'points: its largest level is 100 % of the largest possible, at column (\\d+), row (\\d+)' +
    '( and \\d+ more points)?\\. The run waits for k\\.$').exec(await canvasName());
  assert.ok(described);
  // There the picture shows a white block: point (i, j) is at (300 + 2i, 50 + 2j).
  const [x, y] = [300 + 2 * described[1], 50 + 2 * described[2]];
  const pixels = await canvasPixels(page);
  for (const [dx, dy] of [[0, 0], [1, 0], [0, 1], [1, 1]]) {
    const at = ((y + dy) * 640 + x + dx) * 4;
    assert.deepEqual([...pixels.subarray(at, at + 3)], [255, 255, 255],
      `pixel (${x + dx}, ${y + dy})`);
  }
  await type(page, 'k');
  const ended = await endedText(page);
  const { nodes, textOf } = await accessibilityTree(page);
  const announced = nodes.filter((node) => !node.ignored &&
    node.properties?.some((p) => p.name === 'live' && p.value.value === 'polite'))
    .map(textOf);
  assert.ok(announced.includes(ended), JSON.stringify(announced));
  assert.match(await canvasName(), /The run has ended with exit status 0\.$/);
  await page.close();
});

test('the console\'s log only grows, and its Polish is marked as Polish', async () => {
  const page = await openPage(site.chromium.browser, site.server.url);
  await page.evaluate(() => {
    window.logChanges = [];
    new MutationObserver((records) => {
      for (const record of records) {
        if (record.removedNodes.length) window.logChanges.push('removed');
        if (record.type === 'characterData' && !record.target.data.startsWith(record.oldValue)) {
          window.logChanges.push(`rewritten ${record.oldValue}`);
        }
      }
    }).observe(document.getElementById('console-log'),
      { childList: true, subtree: true, characterData: true, characterDataOldValue: true });
  });
  await type(page, '100 50');
  await press(page, 'Enter');
  await waitForBarrier(page);
  const log = await page.evaluate(() => ({
    lines: [...document.getElementById('console-log').children].map((line) => line.textContent),
    changes: window.logChanges,
    langs: ['console', 'console-log'].map((id) =>
      document.getElementById(id).closest('[lang]').getAttribute('lang')),
    live: document.getElementById('console-log').getAttribute('role'),
  }));
  assert.deepEqual(log, {
    lines: [kFirstPrompt, '100 50', kSecondPrompt],
    changes: [],
    langs: ['pl', 'pl'],
    live: 'log',
  });
  await page.close();
});

// Contrast of every text (4.5:1) and every control's border (3:1) shown,
// from the computed styles.
function contrastProblems(page) {
  return page.evaluate(() => {
    const parse = (colour) => {
      const match = /rgba?\(([\d.]+),\s*([\d.]+),\s*([\d.]+)(?:,\s*([\d.]+))?\)/.exec(colour);
      if (!match) throw new Error(`colour ${colour}`);
      return { rgb: match.slice(1, 4).map(Number), alpha: match[4] === undefined ? 1 : +match[4] };
    };
    const over = (top, bottom) =>
      top.rgb.map((c, i) => c * top.alpha + bottom[i] * (1 - top.alpha));
    const background = (element) => {
      const layers = [];
      for (let at = element; at; at = at.parentElement) {
        const colour = parse(getComputedStyle(at).backgroundColor);
        if (colour.alpha > 0) layers.push(colour);
        if (colour.alpha === 1) break;
      }
      return layers.reverse().reduce((below, layer) => over(layer, below), [255, 255, 255]);
    };
    const opacity = (element) => {
      let product = 1;
      for (let at = element; at; at = at.parentElement) product *= +getComputedStyle(at).opacity;
      return product;
    };
    const luminance = (rgb) => {
      const [r, g, b] = rgb.map((c) => {
        const v = c / 255;
        return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const ratio = (a, b) => {
      const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
      return (light + 0.05) / (dark + 0.05);
    };
    const shown = (element) => element.getClientRects().length > 0 &&
      getComputedStyle(element).visibility === 'visible' && !element.closest('.visually-hidden');
    const name = (element) => `${element.tagName.toLowerCase()}#${element.id}.${element.className}`;
    const problems = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    const checked = new Set();
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const element = node.parentElement;
      if (!node.data.trim() || checked.has(element) || !shown(element)) continue;
      if (element.closest('noscript, script')) continue;
      checked.add(element);
      const colour = parse(getComputedStyle(element).color);
      colour.alpha *= opacity(element);
      const behind = background(element);
      const value = ratio(over(colour, behind), behind);
      if (value < 4.5) problems.push(`text of ${name(element)}: ${value.toFixed(2)}`);
    }
    for (const input of document.querySelectorAll('input, textarea')) {
      if (!shown(input) || input.value) continue;
      const colour = parse(getComputedStyle(input, '::placeholder').color);
      const value = ratio(over(colour, background(input)), background(input));
      if (value < 4.5) problems.push(`placeholder of ${name(input)}: ${value.toFixed(2)}`);
    }
    for (const control of document.querySelectorAll('button, select, input, textarea')) {
      if (!shown(control)) continue;
      const border = parse(getComputedStyle(control).borderTopColor);
      border.alpha *= opacity(control);
      const outside = background(control.parentElement);
      const value = ratio(over(border, outside), outside);
      if (value < 3) problems.push(`border of ${name(control)}: ${value.toFixed(2)}`);
    }
    return problems;
  });
}

test('every text and every control stands out from what is behind it', async (t) => {
  await t.test('the page as it opens, and after a run', async () => {
    const page = await openPage(site.chromium.browser, site.server.url);
    assert.deepEqual(await contrastProblems(page), []);
    await page.evaluate(() => { document.getElementById('own-barrier').open = true; });
    await type(page, '4 25');
    await press(page, 'Enter');
    await waitForBarrier(page);
    await page.evaluate(() => window.diffractionPage.typePreset('closed'));
    await endedText(page);
    await page.evaluate(() => document.getElementById('screen').blur());
    assert.deepEqual(await contrastProblems(page), []);
    await page.close();
  });
  await t.test('on a touch screen', async () => {
    const page = await site.chromium.browser.newPage();
    await page.setViewport({ width: 390, height: 844, hasTouch: true, isMobile: true });
    await page.goto(site.server.url, { waitUntil: 'load' });
    await page.waitForFunction(() => window.diffractionPage?.timing.firstPrompt !== null);
    assert.deepEqual(await contrastProblems(page), []);
    await page.close();
  });
});

test('a load that fails says so, and Retry loads again', async (t) => {
  for (const [name, fail, expected] of [
    ['the program file missing', (request) => request.respond({ status: 404, body: 'gone' }),
      'Could not load the simulator (diffraction.wasm: file not found (404)).'],
    ['the network down', (request) => request.abort('internetdisconnected'),
      'Could not load the simulator (diffraction.wasm: network).'],
  ]) {
    await t.test(name, async () => {
      const page = await site.chromium.browser.newPage();
      let failing = true;
      await page.setRequestInterception(true);
      page.on('request', (request) => {
        if (failing && request.url().endsWith('/diffraction.wasm')) {
          fail(request);
        } else {
          request.continue();
        }
      });
      const problems = [];
      page.on('pageerror', (error) => problems.push(String(error)));
      await page.goto(site.server.url, { waitUntil: 'load' });
      await page.waitForFunction(() => !document.getElementById('load-problem').hidden);
      assert.equal(await page.$eval('#load-problem-text', (line) => line.textContent), expected);
      assert.equal(await page.evaluate(() => window.diffractionPage.consoleText()), '');
      // Still failing: the same words again.
      await page.click('#retry');
      await page.waitForFunction(() => !document.getElementById('load-problem').hidden);
      failing = false;
      await page.click('#retry');
      await page.waitForFunction(() => window.diffractionPage.timing.firstPrompt !== null);
      assert.equal(await page.$eval('#load-problem', (box) => box.hidden), true);
      await type(page, '100 50');
      await press(page, 'Enter');
      await waitForBarrier(page);
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
});

test('without JavaScript the page says what it needs', async () => {
  const page = await site.chromium.browser.newPage();
  await page.setJavaScriptEnabled(false);
  await page.goto(site.server.url, { waitUntil: 'load' });
  // Without scripts, what the noscript holds is part of the page, shown.
  const said = await page.$eval('noscript .problem', (element) =>
    (element.getClientRects().length ? element.textContent.replace(/\s+/g, ' ') : ''));
  assert.match(said, /runs in this page with JavaScript/);
  await page.close();
});
