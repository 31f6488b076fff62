// The Explore view: the barrier drawn on a grid, the wavelength and distance
// on sliders, the field as a colour map beside the program's own picture, a
// profile, and the whole setup in the page's address. The sums run in a
// worker (explore-worker.js); the page only draws what comes back.
import { createDrawing, formatNumber, fromAxis, phaseWords } from './explore-drawing.js';
import { createBarrierGrid } from './explore-grid.js';
import { createMystery } from './explore-mystery.js';
import {
  addressOfSetup as addressFor, barrierRows, cellKeys as keysOf, cellsOfKeys, kFarFields, kPoints,
  kSliderRanges, newSetup, numberTheSliderShows, presetOfCells as presetOf, sliderPosition,
  sliderValue, stopWords, takeAddress as takeFrom,
} from './explore-setup.js';
import { kColourMapNames, kPresets } from './page-facts.js';
import { startWorker } from './page-files.js';
import { whyNotOneNumber } from './page-texts.js';

const $ = (id) => document.getElementById(id);
const view = $('explore-view');
const runView = $('run-view');
const mysteryView = $('mystery-view');

const setup = newSetup();
const presets = kPresets;
const undoStack = [];
let palette = null;
let shown = null;  // the last answer drawn
const workerTimes = [];  // how long the worker took for the last answers, ms

const cellKeys = () => keysOf(setup.cells);
const presetOfCells = () => presetOf(setup.cells, presets);
const addressOfSetup = (viewName) => addressFor(setup, presets, viewName);
const drawing = createDrawing(setup, () => palette);

// --- The address -------------------------------------------------------

// The address follows the setup at most every 300 ms while it changes
// (browsers limit how often a page may replace its address), and at once
// when someone asks for it or the page is left.
let addressTimer = null;
let addressBehind = false;
function writeAddress() {
  addressBehind = false;
  if (view.hidden) return;
  try {
    history.replaceState(null, '', addressOfSetup('explore'));
  } catch {
    // Refused for now; the next change or request writes it.
    addressBehind = true;
  }
}
function keepAddress() {
  addressBehind = true;
  if (addressTimer !== null) return;
  writeAddress();
  addressTimer = setTimeout(function trailing() {
    addressTimer = null;
    if (addressBehind) writeAddress();
  }, 300);
}
window.addEventListener('pagehide', () => {
  if (addressBehind) writeAddress();
});

// --- The worker --------------------------------------------------------

// Two workers of the same module share each update: `worker` computes the
// program's own field and picture (and the puzzle and the tables), `sumsWorker`
// at the same time the sums of the waves (the intensity, the side view, the
// frames), takes the first's half over their own channel and answers.
const worker = startWorker('explore-worker.js', 'explore-module.wasm');
const sumsWorker = startWorker('explore-worker.js', 'explore-module.wasm');
{
  const channel = new MessageChannel();
  worker.postMessage({ kind: 'partner', port: channel.port1 }, [channel.port1]);
  sumsWorker.postMessage({ kind: 'partner', port: channel.port2 }, [channel.port2]);
}
let nextId = 1;
let inFlight = null;  // the compute request the worker is on
let wanted = null;    // the newest setup not yet sent; older ones are dropped
const textRequests = new Map();
let readyResolve;
const ready = new Promise((resolve) => {
  readyResolve = resolve;
});

function setupMessage(kind) {
  return {
    kind,
    id: nextId++,
    wavelength: setup.wavelength,
    distance: setup.distance,
    keys: cellKeys(),
    model: setup.model,
    profile: { ...setup.profile },
    farFields: [...setup.farFields],
    phase: play.running || play.phase !== 0 ? play.phase : null,
  };
}

// Asks for the current setup; `since` is when the user's input came, and
// `finished` whether it was a finished entry (a click, Enter in a box, a
// choice), after which a stop is worth an alert.
function update(since = performance.now(), { finished = false } = {}) {
  wanted = { message: setupMessage('compute'), since, finished };
  keepAddress();
  announceLater();
  sendWanted();
}

function sendWanted() {
  if (inFlight || !palette) return;
  if (wanted) {
    inFlight = wanted;
    wanted = null;
  } else if (play.wanted !== null && shown?.status === 0) {
    inFlight = { message: { kind: 'frame', id: nextId++, phase: play.wanted },
      since: play.requestedAt };
    play.wanted = null;
  } else {
    return;
  }
  if (inFlight.message.kind === 'compute') {
    worker.postMessage({ ...inFlight.message, part: 'exact' });
    sumsWorker.postMessage({ ...inFlight.message, part: 'sums' });
  } else {
    sumsWorker.postMessage(inFlight.message);
  }
}

worker.onmessage = sumsWorker.onmessage = (event) => {
  const answer = event.data;
  if (answer.kind === 'ready') {
    if (palette) return;  // the second worker's, the same
    palette = answer.palette;
    $('explore-regime-rule').textContent = answer.regimeRule;
    [$('model-instant-note').textContent, $('model-intensity-note').textContent] = answer.models;
    $('explore-weights').textContent = `Weights: ${answer.weights}`;
    readyResolve();
  } else if (answer.kind === 'failed') {
    $('explore-stop').hidden = false;
    $('explore-stop').textContent = 'The Explore view could not start its computation: it needs ' +
      `WebAssembly with exceptions and 128-bit vectors (${answer.message}).`;
  } else if (answer.kind === 'computed') {
    const request = inFlight;
    inFlight = null;
    workerTimes.push(answer.milliseconds);
    if (workerTimes.length > 200) workerTimes.shift();
    draw(answer);
    performance.measure('explore-update', { start: request.since, end: performance.now() });
    if (request.finished && answer.status !== 0) alertStop();
    sendWanted();
  } else if (answer.kind === 'frame') {
    const request = inFlight;
    inFlight = null;
    if (shown?.status === 0) {
      shownFrame = answer;
      drawing.showFrame(shown, answer);
      $('explore-phase').textContent = `at ${phaseWords(answer.phase)}`;
      performance.measure('explore-frame', { start: request.since, end: performance.now() });
      frameValues.push({ phase: answer.phase, instant: answer.instant });
      if (frameValues.length > 64) frameValues.shift();
    }
    sendWanted();
  } else if (['mystery', 'guessed', 'answer'].includes(answer.kind)) {
    mystery.take(answer);
  } else if (answer.kind === 'csv') {
    textRequests.get(answer.id)?.(answer.text);
    textRequests.delete(answer.id);
  }
};

// A worker's script or module could not be loaded.
worker.onerror = sumsWorker.onerror = (event) => {
  event.preventDefault();
  $('explore-stop').hidden = false;
  $('explore-stop').textContent = 'The Explore view could not load its computation ' +
    '(a file of the page is missing or the network failed); reload the page to try again.';
};

const mystery = createMystery((message) => worker.postMessage(message));

// A new puzzle's number, and the one the address holds (a whole number).
const newSeed = () => Math.floor(Math.random() * 2 ** 31);
function seedOf(parameters) {
  const text = parameters.get('seed') ?? '';
  return /^\d{1,10}$/.test(text) && Number(text) < 2 ** 32 ? Number(text) : null;
}

function fieldCsv() {
  const message = setupMessage('csv');
  return new Promise((resolve) => {
    textRequests.set(message.id, resolve);
    worker.postMessage(message);
  });
}

// --- The barrier ---------------------------------------------------------

function showCells() {
  grid.show();
  $('barrier-undo').disabled = undoStack.length === 0;
  const preset = presetOfCells();
  $('explore-preset').value = preset ? preset.name : '';
  $('explore-preset-note').textContent = preset ? preset.description : 'Your own barrier.';
}

function remember() {
  undoStack.push([...setup.cells]);
  if (undoStack.length > 200) undoStack.shift();
}

// A cell opened or closed, a barrier cleared: each a finished entry.
function changeCells(change, since, rememberIt = true) {
  if (rememberIt) remember();
  change();
  showCells();
  update(since, { finished: true });
}

const grid = createBarrierGrid($('barrier-grid'), setup, changeCells);

$('barrier-clear').addEventListener('click', (event) => changeCells(() => {
  setup.cells.fill(false);
}, event.timeStamp));
$('barrier-invert').addEventListener('click', (event) => changeCells(() => {
  setup.cells = setup.cells.map((open) => !open);
}, event.timeStamp));
$('barrier-undo').addEventListener('click', (event) => {
  if (!undoStack.length) return;
  setup.cells = undoStack.pop();
  showCells();
  update(event.timeStamp, { finished: true });
});

// The figures' colour maps, by their own names.
for (const name of kColourMapNames) {
  const option = document.createElement('option');
  option.value = name;
  option.textContent = name;
  $('explore-colormap').append(option);
}

function fillPresets() {
  const menu = $('explore-preset');
  menu.textContent = '';
  const own = document.createElement('option');
  own.value = '';
  own.textContent = '(your own)';
  menu.append(own);
  for (const preset of presets) {
    const option = document.createElement('option');
    option.value = preset.name;
    option.textContent = `${preset.name} (λ ${preset.wavelength}, D ${preset.distance})`;
    menu.append(option);
  }
}
$('explore-preset').addEventListener('change', (event) => {
  const preset = presets.find((p) => p.name === event.target.value);
  if (!preset) return;
  remember();
  setup.cells = cellsOfKeys(preset.keys);
  setup.wavelength = preset.wavelength;
  setup.distance = preset.distance;
  showNumbers();
  showCells();
  update(event.timeStamp, { finished: true });
});

// --- The numbers and choices ------------------------------------------

function showNumbers() {
  for (const name of ['wavelength', 'distance']) {
    $(`${name}-box`).value = setup[name];
    showSlider(name);
    const outside = numberTheSliderShows(name, setup[name]) === null;
    $(`${name}-message`).textContent = outside ? `${setup[name]} (from the address) is beyond ` +
      `the slider, which shows ${kSliderRanges[name].low} to ${kSliderRanges[name].high}.` : '';
  }
  for (const radio of document.querySelectorAll('input[name="model"]')) {
    radio.checked = radio.value === setup.model;
  }
  for (const radio of document.querySelectorAll('input[name="profile-line"]')) {
    radio.checked = radio.value === setup.profile.line;
  }
  for (const radio of document.querySelectorAll('input[name="side"]')) {
    radio.checked = radio.value === setup.side;
  }
  for (const box of document.querySelectorAll('input[name="far-field"]')) {
    box.checked = setup.farFields.includes(box.value);
  }
  showProfileIndex();
  showFarChoice();
  $('explore-colormap').value = setup.colormap;
  $('explore-contrast').value = setup.contrast;
}

function showSlider(name) {
  const slider = $(`${name}-slider`);
  slider.value = String(sliderPosition(name, setup[name]));
  slider.setAttribute('aria-valuetext', `${setup[name]} cells`);
}

function showProfileIndex() {
  $('profile-index').value = String(setup.profile.index);
  $('profile-index-label').textContent = `${setup.profile.line} number`;
}

// The far fields are time averages: beside the instant model they mean nothing.
function showFarChoice() {
  const instant = setup.model === 'instant';
  for (const box of document.querySelectorAll('input[name="far-field"]')) box.disabled = instant;
  $('far-note').textContent = instant ? 'The far field is a time-averaged quantity: it is drawn '
    + 'beside the intensity.' : '';
}

for (const name of ['wavelength', 'distance']) {
  const slider = $(`${name}-slider`);
  const box = $(`${name}-box`);
  const message = $(`${name}-message`);
  slider.addEventListener('input', (event) => {
    setup[name] = sliderValue(name, Number(slider.value));
    box.value = setup[name];
    slider.setAttribute('aria-valuetext', `${setup[name]} cells`);
    message.textContent = '';
    update(event.timeStamp);
  });
  // What the box holds is taken while it is typed when the slider can show
  // it; anything else waits for the entry's end, where it is refused.
  box.addEventListener('input', (event) => {
    const number = numberTheSliderShows(name, box.value);
    if (number === null || number === setup[name]) return;
    setup[name] = number;
    showSlider(name);
    message.textContent = '';
    update(event.timeStamp);
  });
  // A refused entry puts back what the box held when the entry began.
  let entryStart = setup[name];
  box.addEventListener('focus', () => {
    entryStart = setup[name];
  });
  box.addEventListener('change', (event) => {
    const number = numberTheSliderShows(name, box.value);
    if (number !== null) {
      message.textContent = '';
      if (number !== setup[name]) {
        setup[name] = number;
        showSlider(name);
      }
      update(event.timeStamp, { finished: true });
      return;
    }
    const { low, high } = kSliderRanges[name];
    const typed = box.value.trim();
    const changed = setup[name] !== entryStart;
    setup[name] = entryStart;
    message.textContent = `${typed === '' ? 'An empty box' : `"${typed}"`} is not a ${name} ` +
      `the slider shows (a number from ${low} to ${high}); it stays ${setup[name]}.`;
    box.value = setup[name];
    showSlider(name);
    alertNow(message.textContent);
    if (changed) update(event.timeStamp);
  });
}
for (const radio of document.querySelectorAll('input[name="model"]')) {
  radio.addEventListener('change', (event) => {
    setup.model = event.target.value;
    showFarChoice();
    update(event.timeStamp, { finished: true });
  });
}
for (const radio of document.querySelectorAll('input[name="profile-line"]')) {
  radio.addEventListener('change', (event) => {
    setup.profile.line = event.target.value;
    showProfileIndex();
    update(event.timeStamp, { finished: true });
  });
}
let profileEntryStart = setup.profile.index;
$('profile-index').addEventListener('focus', () => {
  profileEntryStart = setup.profile.index;
});
$('profile-index').addEventListener('input', (event) => {
  const text = event.target.value.trim();
  if (!/^\d+$/.test(text) || Number(text) < 1 || Number(text) > kPoints) return;
  setup.profile.index = Number(text);
  $('profile-index-message').textContent = '';
  update(event.timeStamp);
});
$('profile-index').addEventListener('change', (event) => {
  const text = event.target.value.trim();
  if (/^\d+$/.test(text) && Number(text) >= 1 && Number(text) <= kPoints) return;
  const message = $('profile-index-message');
  const changed = setup.profile.index !== profileEntryStart;
  setup.profile.index = profileEntryStart;
  message.textContent = `${text === '' ? 'An empty box' : `"${text}"`} is not a ` +
    `${setup.profile.line} of the screen (1 to ${kPoints}); the profile stays along ` +
    `${setup.profile.line} ${setup.profile.index}.`;
  event.target.value = String(setup.profile.index);
  alertNow(message.textContent);
  if (changed) update(event.timeStamp);
});
for (const box of document.querySelectorAll('input[name="far-field"]')) {
  box.addEventListener('change', (event) => {
    setup.farFields = kFarFields.filter((name) =>
      document.querySelector(`input[name="far-field"][value="${name}"]`).checked);
    update(event.timeStamp, { finished: true });
  });
}
for (const radio of document.querySelectorAll('input[name="side"]')) {
  radio.addEventListener('change', (event) => {
    setup.side = event.target.value;
    keepAddress();
    if (shown?.status === 0) drawing.show(shown, shownFrame);
  });
}
$('explore-colormap').addEventListener('change', (event) => {
  setup.colormap = event.target.value;
  keepAddress();
  if (shown?.status === 0) drawing.show(shown, shownFrame);
});
$('explore-contrast').addEventListener('change', (event) => {
  setup.contrast = event.target.value;
  keepAddress();
  if (shown?.status === 0) drawing.show(shown, shownFrame);
});

// --- What a screen reader hears --------------------------------------------

// The setup's outcome is said politely once the input has rested, not at
// every step of a slider; an alert only follows a finished entry.
const kRestMilliseconds = 700;
let announceTimer = null;
function announceLater() {
  clearTimeout(announceTimer);
  announceTimer = setTimeout(function announceWhenSettled() {
    if (wanted || inFlight?.message.kind === 'compute' || !shown) {
      announceTimer = setTimeout(announceWhenSettled, 100);
      return;
    }
    announceTimer = null;
    if (shown.status !== 0 && alerted === shown) return;
    $('explore-announce').textContent = shown.status === 0
      ? `Wavelength ${setup.wavelength}, distance ${setup.distance}: ` +
        $('explore-summary').textContent
      : $('explore-stop').textContent;
  }, kRestMilliseconds);
}
function alertNow(text) {
  $('explore-alert').textContent = text;
}
let alerted = null;  // the answer whose stop an alert has said
function alertStop() {
  alerted = shown;
  alertNow($('explore-stop').textContent);
}

// --- Drawing -------------------------------------------------------------

let shownFrame = null;  // the moving wave's last frame drawn, or null
const frameValues = [];  // the instant values of the last frames drawn

function draw(answer) {
  shown = answer;
  shownFrame = answer.frame;
  const stop = $('explore-stop');
  const failed = answer.status !== 0;
  stop.hidden = !failed;
  for (const id of ['explore-csv', 'explore-save']) $(id).disabled = failed;
  if (failed) {
    stop.textContent = `The program stops here: ${stopWords(answer.status, answer.report)} ` +
      `(${answer.report})`;
    $('explore-summary').textContent = '';
    drawing.blank();
    return;
  }
  drawing.show(answer, answer.frame);
  $('explore-phase').textContent = answer.frame ? `at ${phaseWords(answer.frame.phase)}`
    : 'the program\'s own moment';
  $('explore-summary').textContent = `${answer.openCells} open cells; Fresnel number ` +
    `${formatNumber(answer.fresnel)}: the ${answer.regime} regime.`;
  // The field module's warnings, model by model, and its slits' readout.
  const warnings = $('explore-warnings');
  warnings.textContent = '';
  for (const [model, name] of [['intensity', 'Intensity'], ['instant', 'Instant model']]) {
    for (const line of answer.warnings[model]) {
      const item = document.createElement('li');
      item.textContent = `${name}: ${line}`;
      warnings.append(item);
    }
  }
  $('explore-slits').textContent = answer.slits;
}

// --- Reading the maps -------------------------------------------------------

function readAt(canvas, event) {
  if (shown?.status !== 0) return null;
  const point = drawing.pointAt(canvas, event.clientX, event.clientY);
  if (!point) return null;
  const { i, j } = point;
  const x = fromAxis(i);
  const y = fromAxis(j);
  const most = shown.openCells * shown.openCells;
  const at = (i - 1) * kPoints + (j - 1);
  const instant = (shownFrame?.instant ?? shown.instant)[at];
  const degrees = (180 / Math.PI) * Math.atan2(Math.hypot(x, y), Number(setup.distance));
  $('explore-readout').textContent = `Point (${i}, ${j}): x ${x}, y ${y} cells from the optical ` +
    `axis, ${formatNumber(degrees)}° from it seen from the barrier; intensity ` +
    `${formatNumber((100 * shown.intensity[at]) / most)} %, instant ` +
    `${formatNumber((100 * instant) / most)} % of n² = ${most}.`;
  return point;
}

for (const canvas of [$('explore-instant-map'), $('explore-intensity-map')]) {
  canvas.addEventListener('pointermove', (event) => readAt(canvas, event));
  canvas.addEventListener('pointerdown', (event) => readAt(canvas, event));
  canvas.addEventListener('click', (event) => {
    const point = readAt(canvas, event);
    if (!point) return;
    setup.profile.index = setup.profile.line === 'row' ? point.j : point.i;
    showProfileIndex();
    update(event.timeStamp, { finished: true });
  });
}

// Drawn again at their new size when the canvases' width changes.
let drawnWidth = 0;
const mapResizes = new ResizeObserver(() => {
  const width = $('explore-intensity-map').clientWidth + $('mystery-map').clientWidth;
  if (width === drawnWidth) return;
  drawnWidth = width;
  drawing.redraw();
  mystery.redraw();
  keepMapsInView();
});
for (const id of ['explore-layout', 'mystery-layout']) mapResizes.observe($(id));

// Where the maps stay at the top of the window (a narrow one), a control
// scrolled to is placed below them, not under them.
function keepMapsInView() {
  const maps = $('explore-maps');
  const sticks = getComputedStyle(maps).position === 'sticky' &&
    getComputedStyle($('explore-layout')).display !== 'grid';
  document.documentElement.style.scrollPaddingTop = sticks && !view.hidden
    ? `${Math.ceil(maps.getBoundingClientRect().height) + 8}px` : '';
}

// --- The waves in motion ----------------------------------------------------

// One period every kPeriodMilliseconds; frames only while playing and the
// page is seen, one asked for at a time (a slow one drops those between).
const kPeriodMilliseconds = 4000;
const play = { running: false, phase: 0, startedAt: 0, startPhase: 0, wanted: null,
  requestedAt: 0, frameRequest: null };

function playFrame(now) {
  play.frameRequest = null;
  if (!play.running) return;
  play.phase = (play.startPhase + (now - play.startedAt) / kPeriodMilliseconds) % 1;
  if (!inFlight && !wanted) {
    play.wanted = play.phase;
    play.requestedAt = performance.now();
    sendWanted();
  }
  play.frameRequest = requestAnimationFrame(playFrame);
}

function startPlaying() {
  if (play.running || shown?.status !== 0 || document.hidden) return;
  play.running = true;
  play.startPhase = play.phase;
  play.startedAt = performance.now();
  $('explore-play').setAttribute('aria-pressed', 'true');
  $('explore-play').textContent = 'Pause';
  play.frameRequest = requestAnimationFrame(playFrame);
}

function stopPlaying() {
  if (!play.running) return;
  play.running = false;
  if (play.frameRequest !== null) cancelAnimationFrame(play.frameRequest);
  play.frameRequest = null;
  play.wanted = null;
  $('explore-play').setAttribute('aria-pressed', 'false');
  $('explore-play').textContent = 'Play';
}

$('explore-play').addEventListener('click', () => {
  if (play.running) stopPlaying();
  else startPlaying();
});
document.addEventListener('visibilitychange', () => {
  if (document.hidden) stopPlaying();
});

// --- The actions -------------------------------------------------------

function setupName() {
  const preset = presetOfCells();
  return `${preset ? preset.name : 'barrier'}-${setup.wavelength}-${setup.distance}-${setup.model}`
    .replace(/[^A-Za-z0-9.+-]+/g, '_');
}

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

function note(text) {
  $('explore-action-note').textContent = text;
}

$('explore-copy-link').addEventListener('click', async () => {
  writeAddress();
  try {
    await navigator.clipboard.writeText(location.href);
    note('The link is copied.');
  } catch {
    note(`Copy this link: ${location.href}`);
  }
});

$('explore-csv').addEventListener('click', async () => {
  const text = await fieldCsv();
  download(new Blob([text], { type: 'text/csv' }), `${setupName()}.csv`);
});

// What is shown, as one picture: the map, the program's picture, the profile.
$('explore-save').addEventListener('click', () => {
  const preset = presetOfCells();
  const lines = [
    `Wavelength λ ${setup.wavelength} cells, distance D ${setup.distance} cells; ` +
      `${preset ? `the ${preset.name}: ${preset.description}` : 'a barrier drawn by hand'}.`,
    $('explore-summary').textContent,
    `Left: the intensity; right: the instant model ${$('explore-phase').textContent}. ` +
      'Axes in cells from the optical axis; colours as the scale below.',
    ...(shown?.slits ? [shown.slits] : []),
    ...[...$('explore-warnings').children].map((item) => item.textContent),
  ];
  drawing.figure(lines).toBlob((blob) => download(blob, `${setupName()}.png`), 'image/png');
});

// A run of the program with this setup typed in: the numbers, each on its
// prompt's line, then the 400 cell keys. A number the prompt would read
// otherwise than this view does (two words, too long) is refused first.
$('explore-open-run').addEventListener('click', async () => {
  const why = whyNotOneNumber('wavelength', setup.wavelength) ??
    whyNotOneNumber('distance', setup.distance);
  if (why) {
    note(`Not opened: ${why}.`);
    return;
  }
  note('');
  // The Explore address stays in the history, so Back (or a reload of it)
  // comes back to this setup.
  writeAddress();
  showView('run');
  await window.diffractionViews.load('run');
  const run = window.diffractionPage;
  await run.startRun();
  const deadline = performance.now() + 10000;
  while (run.timing.firstPrompt === null && performance.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  run.typeText(setup.wavelength);
  run.typeText(setup.distance);
  run.typeCellKeys(cellKeys());
});

// --- The views ---------------------------------------------------------

// Each change of view is an entry of the history: Back returns to the view
// (and the setup) before.
const kViews = ['run', 'explore', 'mystery'];
const shownViewName = () => (!view.hidden ? 'explore' : !mysteryView.hidden ? 'mystery' : 'run');
function addressOfView(name) {
  if (name === 'mystery') return `${location.pathname}?view=mystery&seed=${mystery.seed()}`;
  return addressOfSetup(name);
}
function showView(name, { push = true, seed = null } = {}) {
  if (name !== 'explore') stopPlaying();
  view.hidden = name !== 'explore';
  mysteryView.hidden = name !== 'mystery';
  if (runView) runView.hidden = name !== 'run';
  // The Run view's script, with its program, only once it is shown.
  if (name === 'run') window.diffractionViews.load('run');
  for (const other of kViews) {
    $(`tab-${other}`).setAttribute('aria-current', other === name ? 'page' : 'false');
  }
  if (name === 'mystery') mystery.open(seed ?? mystery.seed() ?? newSeed());
  const address = addressOfView(name);
  if (push) history.pushState({ view: name }, '', address);
  else history.replaceState({ view: name }, '', address);
  keepMapsInView();
  if (name === 'explore') update();
}

for (const tab of document.querySelectorAll('#views a')) {
  tab.addEventListener('click', (event) => {
    event.preventDefault();
    if (tab.dataset.view !== shownViewName()) showView(tab.dataset.view);
  });
}
$('mystery-next').addEventListener('click', () => showView('mystery', { seed: newSeed() }));

window.addEventListener('popstate', () => {
  const back = new URLSearchParams(location.search);
  const name = kViews.includes(back.get('view')) ? back.get('view') : 'run';
  if (name === 'explore') {
    takeFrom(setup, back, presets);
    showNumbers();
    showCells();
  }
  showView(name, { push: false, seed: seedOf(back) });
});

const parameters = new URLSearchParams(location.search);
const startView = kViews.includes(parameters.get('view')) ? parameters.get('view') : 'run';
if (startView !== 'run') {
  view.hidden = startView !== 'explore';
  mysteryView.hidden = startView !== 'mystery';
  if (runView) runView.hidden = true;
  // The run's start has focused its screen, which scrolled the page to it.
  window.scrollTo(0, 0);
}
ready.then(() => {
  fillPresets();
  setup.cells = cellsOfKeys(presets.find((p) => p.name === 'double-slit')?.keys ?? '');
  const ignored = takeFrom(setup, parameters, presets);
  note(ignored.join(' '));
  showNumbers();
  showCells();
  showView(startView, { push: false, seed: seedOf(parameters) });
});

window.diffractionExplore = {
  // The answer now shown, once no newer setup is waiting or being computed.
  // (A frame of the moving wave is no setup: it may be on its way.)
  settled: () => shown !== null && wanted === null
    && (inFlight === null || inFlight.message.kind === 'frame'),
  fieldCsv,
  address: () => {
    writeAddress();
    return location.href;
  },
  // The barrier in the renderer's file format, 20 lines of 20 characters.
  barrierRows: () => barrierRows(setup.cells),
  shownStatus: () => shown?.status ?? null,
  // The answer shown: both models' values and the side view's.
  shownValues: () => (shown?.status === 0 ? {
    instant: [...shown.instant], intensity: [...shown.intensity], openCells: shown.openCells,
    farFields: Object.fromEntries(Object.entries(shown.farFields).map(([name, values]) =>
      [name, values ? [...values] : null])),
    orders: shown.orders, minima: shown.minima, slits: shown.slits, warnings: shown.warnings,
    side: { depths: shown.side.depths, row: shown.side.row, intensity: [...shown.side.intensity],
      wave: [...(shownFrame?.side ?? shown.side.wave)] },
  } : null),
  // The moving wave's frames drawn lately: their phase and instant values.
  framesDrawn: () => frameValues.map((f) => ({ phase: f.phase, instant: [...f.instant] })),
  // Shows the moving wave at a phase, paused, once drawn.
  showPhase: (phase) => new Promise((resolve) => {
    stopPlaying();
    play.phase = phase;
    const before = frameValues.length;
    play.wanted = phase;
    play.requestedAt = performance.now();
    sendWanted();
    const check = () => {
      if (frameValues.length !== before && frameValues.at(-1).phase === phase) {
        resolve({ instant: [...frameValues.at(-1).instant], side: [...shownFrame.side] });
      } else {
        setTimeout(check, 10);
      }
    };
    check();
  }),
  playing: () => play.running,
  // The colour drawn at the middle of point (i, j) of a model's map, RGBA.
  colourAt: (model, i, j) => {
    const canvas = $(`explore-${model}-map`);
    const { x, y } = drawing.centreOf(canvas, i, j);
    return [...canvas.getContext('2d').getImageData(x, y, 1, 1).data];
  },
  mystery,
  // How long the worker took for its last answers, in milliseconds.
  workerTimes: () => [...workerTimes],
};
