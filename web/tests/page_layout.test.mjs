// Where the picture is and how big: in the window after a run, the phone's
// whole width, and at every zoom each pixel of the screen the same square
// of device pixels.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  canvasPixels, endedText, pngPixels, press, servedPageAndBrowser, type, waitForBarrier,
  waitForIdle,
} from './harness.mjs';

const site = servedPageAndBrowser();

async function openAt(viewport) {
  const page = await site.chromium.browser.newPage();
  await page.setViewport(viewport);
  await page.goto(site.server.url, { waitUntil: 'load' });
  await page.waitForFunction(() => window.diffractionPage?.timing.firstPrompt !== null);
  return page;
}

// A whole run of the double slit at wavelength 4 and distance 25: fine
// detail everywhere (the dithered levels, the captions).
async function runDoubleSlit(page) {
  await type(page, '4 25');
  await press(page, 'Enter');
  await waitForBarrier(page);
  await page.evaluate(() => window.diffractionPage.typePreset('double-slit'));
  await waitForIdle(page);
  await type(page, 'k');
  await endedText(page);
}

const canvasBox = (page) => page.$eval('#canvas', (canvas) => {
  const box = canvas.getBoundingClientRect();
  return {
    left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width,
    pictureWidth: document.getElementById('picture').getBoundingClientRect().width,
    innerWidth, innerHeight, scrollY, rendering: getComputedStyle(canvas).imageRendering,
  };
});

test('the picture is in the window after a run', async (t) => {
  for (const [name, viewport, scrolled] of [
    ['1366 by 768', { width: 1366, height: 768 }, false],
    ['1000 by 700', { width: 1000, height: 700 }, false],
    ['a phone, 390 by 844', {
      width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true,
    }, null],
    ['a low window, 1000 by 560', { width: 1000, height: 560 }, true],
  ]) {
    await t.test(name, async () => {
      const page = await openAt(viewport);
      await runDoubleSlit(page);
      const box = await canvasBox(page);
      assert.ok(box.top >= 0 && box.left >= 0 && box.bottom <= box.innerHeight &&
        box.right <= box.innerWidth, JSON.stringify(box));
      // Where the picture fits beside the console the page does not move.
      if (scrolled !== null) assert.equal(box.scrollY > 0, scrolled, JSON.stringify(box));
      if (viewport.isMobile) {
        // The whole width, scaled without smoothing.
        assert.ok(Math.abs(box.width - box.pictureWidth) < 1, JSON.stringify(box));
        assert.ok(box.width >= 0.9 * box.innerWidth, JSON.stringify(box));
        assert.equal(box.rendering, 'pixelated');
      }
      await page.close();
    });
  }
});

// The picture as the browser put it on the device's pixels: every pixel of
// the screen a square of `factor` by `factor` device pixels of its colour.
async function expectWholeDevicePixels(page) {
  const box = await page.$eval('#canvas', (canvas) => {
    const rect = canvas.getBoundingClientRect();
    return { x: rect.x, y: rect.y, width: rect.width, dpr: devicePixelRatio };
  });
  const factor = Math.round(box.width * box.dpr) / 640;
  assert.ok(Number.isInteger(factor) && factor >= 1, `${factor} device pixels a pixel`);
  const shot = Buffer.from(await page.screenshot({ type: 'png' }));
  const image = await pngPixels(page, shot);
  const shotWidth = Math.round(page.viewport().width * box.dpr);
  const screen = await canvasPixels(page);
  const mismatches = (left, top) => {
    let count = 0;
    for (let y = 0; y < 480 * factor && count < 10; ++y) {
      for (let x = 0; x < 640 * factor; ++x) {
        const shown = ((top + y) * shotWidth + left + x) * 4;
        const pixel = (Math.floor(y / factor) * 640 + Math.floor(x / factor)) * 4;
        if (image[shown] !== screen[pixel] || image[shown + 1] !== screen[pixel + 1] ||
            image[shown + 2] !== screen[pixel + 2]) {
          ++count;
          break;
        }
      }
    }
    return count;
  };
  // The canvas starts on a device pixel next to the one its position
  // rounds to (the browser may place it on a whole CSS pixel first).
  const left = Math.round(box.x * box.dpr);
  const top = Math.round(box.y * box.dpr);
  const near = [-1, 0, 1];
  const best = Math.min(...near.flatMap((dx) => near.map((dy) => mismatches(left + dx, top + dy))));
  assert.equal(best, 0, `rows of the picture not ${factor} device pixels a pixel`);
}

test('at every zoom each pixel of the screen is a square of whole device pixels', async (t) => {
  for (const [zoom, width, height] of [[1.25, 1093, 542], [1.5, 1280, 640], [1.25, 800, 900],
    [1.5, 1600, 1000]]) {
    await t.test(`zoom ${zoom} in ${width} by ${height}`, async () => {
      const page = await openAt({ width, height, deviceScaleFactor: zoom });
      await runDoubleSlit(page);
      await expectWholeDevicePixels(page);
      await page.close();
    });
  }
  await t.test('zoomed in to 1.5 after the run', async () => {
    const page = await openAt({ width: 1366, height: 768 });
    await runDoubleSlit(page);
    // As Ctrl+= zooms: the CSS size shrinks by the factor the device pixels grow.
    await page.setViewport({ width: 911, height: 512, deviceScaleFactor: 1.5 });
    await page.waitForFunction(() => devicePixelRatio === 1.5);
    await expectWholeDevicePixels(page);
    await page.close();
  });
});
