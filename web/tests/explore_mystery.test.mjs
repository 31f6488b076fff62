// The Mystery view in headless Chromium: the seed in the address gives the
// same puzzle, the right guess is the most alike, and the answer is neither
// in the address nor in the page until it is asked for.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { servedPageAndBrowser } from './harness.mjs';

const site = servedPageAndBrowser();

async function openMystery(query) {
  const page = await site.chromium.browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  page.problems = problems;
  await page.setViewport({ width: 1366, height: 768 });
  await page.goto(`${site.server.url}?view=mystery${query}`, { waitUntil: 'load' });
  await settled(page);
  return page;
}

function settled(page) {
  return page.waitForFunction(() => window.diffractionExplore?.mystery.settled());
}

const mapPixels = (page) => page.evaluate(() => {
  const canvas = document.getElementById('mystery-map');
  return [...canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data];
});

async function similarityOf(page, keys) {
  await page.evaluate((k) => window.diffractionExplore.mystery.guessKeys(k), keys);
  await settled(page);
  return page.evaluate(() => window.diffractionExplore.mystery.similarity());
}

// 400 cell keys, column by column: `open(column, row)` from 1.
const keysOf = (open) => Array.from({ length: 400 }, (_, k) =>
  (open(Math.floor(k / 20) + 1, (k % 20) + 1) ? ' ' : '#')).join('');

test('the same seed gives the same puzzle, another seed another', async () => {
  const first = await openMystery('&seed=1234');
  const again = await openMystery('&seed=1234');
  const other = await openMystery('&seed=98765');
  const [a, b, c] = await Promise.all([first, again, other].map(mapPixels));
  assert.deepEqual(a, b);
  assert.notDeepEqual(a, c);
  for (const page of [first, again, other]) {
    assert.deepEqual(page.problems, []);
    await page.close();
  }
});

test('the answer is hidden until asked for; then the right guess is the most alike', async () => {
  for (const seed of [7, 42, 2024]) {
    const page = await openMystery(`&seed=${seed}`);
    assert.equal(await page.evaluate(() => location.search), `?view=mystery&seed=${seed}`);
    const before = await page.evaluate(() => ({
      hidden: document.getElementById('mystery-answer').hidden,
      words: document.getElementById('mystery-answer-words').textContent,
      page: document.documentElement.outerHTML,
    }));
    assert.equal(before.hidden, true);
    assert.equal(before.words, '');
    assert.doesNotMatch(before.page, /The answer:|slit:|hole of|grating of|ring of|cross of|rectangle /);

    await page.click('#mystery-reveal');
    await page.waitForFunction(() => !document.getElementById('mystery-answer').hidden);
    const words = await page.$eval('#mystery-answer-words', (p) => p.textContent);
    assert.match(words, /^The answer: /);
    const keys = await page.evaluate(() => window.diffractionExplore.mystery.answerKeys());
    const right = await similarityOf(page, keys);
    assert.ok(right > 0.999999, `seed ${seed}: ${right}`);
    assert.match(await page.$eval('#mystery-similarity', (p) => p.textContent), /100 % like .*found!/);
    const open = (column, row) => keys[(column - 1) * 20 + (row - 1)] === ' ';
    const wrong = [
      keysOf((column, row) => column > 1 && open(column - 1, row)),  // one cell to the right
      keysOf((column, row) => row > 1 && open(column, row - 1)),  // one cell lower
      keysOf((column, row) => open(21 - column, row) || open(column, row)),  // with its mirror image
      keysOf((column, row) => [7, 8, 13, 14].includes(column) && row >= 5 && row <= 16),
      keysOf((column, row) => column === 10 && row === 10),
    ].filter((guess) => guess !== keys);
    for (const guess of wrong) {
      const score = await similarityOf(page, guess);
      assert.ok(score < right, `seed ${seed}: a wrong guess scores ${score}, the answer ${right}`);
    }
    await page.close();
  }
});

test('"Another mystery" is a new entry of the history with its own seed', async () => {
  const page = await openMystery('&seed=5');
  const before = await mapPixels(page);
  await page.click('#mystery-next');
  await page.waitForFunction(() => !location.search.endsWith('seed=5'));
  await settled(page);
  assert.match(await page.evaluate(() => location.search), /^\?view=mystery&seed=\d+$/);
  await page.goBack();
  await page.waitForFunction(() => location.search.endsWith('seed=5'));
  await settled(page);
  assert.deepEqual(await mapPixels(page), before);
  await page.close();
});
