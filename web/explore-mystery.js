// The Mystery view: a barrier hidden in the worker, drawn from the seed in
// the address; the page shows only its intensity. The student draws a guess
// on a grid of their own, sees its pattern beside the mystery's with how
// alike the two are, and may ask for the answer, which the worker sends only
// then.
import { kColourMaps } from './explore-colours.js';
import { drawPattern, formatNumber } from './explore-drawing.js';
import { createBarrierGrid } from './explore-grid.js';
import { cellKeys, cellsOfKeys, kSize } from './explore-setup.js';

// `send(message)` posts to the worker; the view's answers come back through
// `take(answer)`.
export function createMystery(send) {
  const $ = (id) => document.getElementById(id);
  const guess = { cells: new Array(kSize * kSize).fill(false) };
  const state = { seed: null, pattern: null, guessed: null, inFlight: false, wanted: false,
    answer: null, since: 0 };
  const table = () => kColourMaps.viridis;

  const grid = createBarrierGrid($('mystery-grid'), guess, (change) => {
    change();
    grid.show();
    askGuess();
  });

  function askGuess() {
    state.wanted = true;
    sendWanted();
  }

  function sendWanted() {
    if (state.inFlight || !state.wanted || state.pattern === null) return;
    state.wanted = false;
    state.inFlight = true;
    send({ kind: 'guess', keys: cellKeys(guess.cells) });
  }

  function showSimilarity() {
    const line = $('mystery-similarity');
    if (!guess.cells.includes(true)) {
      line.textContent = 'Open some cells of the grid: your guess\'s pattern appears on the right.';
    } else if (state.guessed?.status !== 0) {
      line.textContent = 'Your guess gives no pattern.';
    } else {
      const percent = Math.max(0, 100 * state.guessed.similarity);
      line.textContent = `Your guess's pattern is ${formatNumber(percent)} % like the mystery's` +
        `${state.guessed.similarity > 0.999999 ? ': found!' : '.'}`;
    }
    // Said once the drawing rests.
    clearTimeout(state.announceTimer);
    state.announceTimer = setTimeout(() => {
      $('mystery-announce').textContent = line.textContent;
    }, 700);
  }

  function drawGuess() {
    const canvas = $('guess-map');
    if (state.guessed?.status === 0) {
      drawPattern(canvas, state.guessed.entries, table());
    } else {
      drawPattern(canvas, new Uint8Array(100 * 100), table());
    }
    showSimilarity();
  }

  function drawAnswer() {
    const canvas = $('mystery-answer-barrier');
    const context = canvas.getContext('2d');
    const cell = canvas.width / kSize;
    context.fillStyle = '#2c3038';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.fillStyle = '#f1f3f6';
    cellsOfKeys(state.answer.keys).forEach((open, index) => {
      if (!open) return;
      const column = Math.floor(index / kSize);
      const row = index % kSize;
      context.fillRect(column * cell, row * cell, cell, cell);
    });
    $('mystery-answer-words').textContent = `The answer: ${state.answer.words}. Put it in your ` +
      'grid to compare.';
    $('mystery-answer').hidden = false;
  }

  $('mystery-clear').addEventListener('click', () => {
    guess.cells.fill(false);
    grid.show();
    askGuess();
  });
  $('mystery-reveal').addEventListener('click', () => send({ kind: 'answer' }));

  return {
    // Shows the puzzle of `seed` (a new one hides the last answer).
    open(seed) {
      if (seed === state.seed && state.pattern) {
        drawPattern($('mystery-map'), state.patternEntries, table());
        drawGuess();
        return;
      }
      state.seed = seed;
      state.pattern = null;
      state.answer = null;
      state.since = performance.now();
      $('mystery-answer').hidden = true;
      guess.cells.fill(false);
      grid.show();
      send({ kind: 'mystery', seed });
    },
    take(answer) {
      if (answer.kind === 'mystery') {
        if (answer.seed !== state.seed) return;
        state.pattern = answer.intensity;
        state.patternEntries = answer.entries;
        $('mystery-wavelength').textContent = answer.wavelength;
        $('mystery-distance').textContent = answer.distance;
        drawPattern($('mystery-map'), state.patternEntries, table());
        state.guessed = null;
        askGuess();
        drawGuess();
      } else if (answer.kind === 'guessed') {
        state.inFlight = false;
        state.guessed = answer;
        drawGuess();
        sendWanted();
      } else if (answer.kind === 'answer') {
        state.answer = answer;
        drawAnswer();
      }
    },
    redraw() {
      if (state.pattern) drawPattern($('mystery-map'), state.patternEntries, table());
      if (state.pattern) drawGuess();
    },
    settled: () => state.pattern !== null && !state.inFlight && !state.wanted,
    similarity: () => state.guessed?.similarity ?? null,
    // The guess's grid from 400 cell keys, as if drawn.
    guessKeys: (keys) => {
      guess.cells = cellsOfKeys(keys);
      grid.show();
      askGuess();
    },
    seed: () => state.seed,
    // The answer's 400 cell keys once shown, null before.
    answerKeys: () => state.answer?.keys ?? null,
  };
}
