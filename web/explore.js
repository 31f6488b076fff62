// The Explore view: the barrier drawn on a grid, the wavelength and distance
// on sliders, the field as a colour map beside the program's own picture, a
// profile, and the whole setup in the page's address. The sums run in a
// worker (explore-worker.js); the page only draws what comes back.
import { createDrawing, formatNumber } from './explore-drawing.js';
import { createBarrierGrid } from './explore-grid.js';
import {
  addressOfSetup as addressFor, barrierRows, cellKeys as keysOf, cellsOfKeys, kPoints,
  newSetup, presetOfCells as presetOf, stopWords, takeAddress as takeFrom,
} from './explore-setup.js';
import { kColourMapNames, kContrastNames, kPresets } from './page-facts.js';
import { startWorker } from './page-files.js';
import { whyNotOneNumber } from './page-texts.js';

const $ = (id) => document.getElementById(id);
const view = $('explore-view');
const runView = $('run-view');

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

const worker = startWorker('explore-worker.js', 'explore-module.wasm');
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
  };
}

// Asks for the current setup; `since` is when the user's input came.
function update(since = performance.now()) {
  wanted = { message: setupMessage('compute'), since };
  keepAddress();
  sendWanted();
}

function sendWanted() {
  if (inFlight || !wanted || !palette) return;
  inFlight = wanted;
  wanted = null;
  worker.postMessage(inFlight.message);
}

worker.onmessage = (event) => {
  const answer = event.data;
  if (answer.kind === 'ready') {
    palette = answer.palette;
    $('explore-regime-rule').textContent = answer.regimeRule;
    [$('model-instant-note').textContent, $('model-intensity-note').textContent] = answer.models;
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
    sendWanted();
  } else if (answer.kind === 'csv') {
    textRequests.get(answer.id)?.(answer.text);
    textRequests.delete(answer.id);
  }
};

// The worker's script or module could not be loaded.
worker.onerror = (event) => {
  event.preventDefault();
  $('explore-stop').hidden = false;
  $('explore-stop').textContent = 'The Explore view could not load its computation ' +
    '(a file of the page is missing or the network failed); reload the page to try again.';
};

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

function changeCells(change, since, rememberIt = true) {
  if (rememberIt) remember();
  change();
  showCells();
  update(since);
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
  update(event.timeStamp);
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
  update(event.timeStamp);
});

// --- The numbers and choices ------------------------------------------

function showNumbers() {
  $('wavelength-box').value = setup.wavelength;
  $('distance-box').value = setup.distance;
  $('wavelength-slider').value = setup.wavelength;
  $('distance-slider').value = setup.distance;
  for (const radio of document.querySelectorAll('input[name="model"]')) {
    radio.checked = radio.value === setup.model;
  }
  for (const radio of document.querySelectorAll('input[name="profile-line"]')) {
    radio.checked = radio.value === setup.profile.line;
  }
  $('profile-index').value = String(setup.profile.index);
  $('explore-colormap').value = setup.colormap;
  $('explore-contrast').value = setup.contrast;
}

for (const name of ['wavelength', 'distance']) {
  $(`${name}-slider`).addEventListener('input', (event) => {
    setup[name] = event.target.value;
    $(`${name}-box`).value = setup[name];
    update(event.timeStamp);
  });
  $(`${name}-box`).addEventListener('input', (event) => {
    setup[name] = event.target.value;
    $(`${name}-slider`).value = setup[name];
    update(event.timeStamp);
  });
}
for (const radio of document.querySelectorAll('input[name="model"]')) {
  radio.addEventListener('change', (event) => {
    setup.model = event.target.value;
    update(event.timeStamp);
  });
}
for (const radio of document.querySelectorAll('input[name="profile-line"]')) {
  radio.addEventListener('change', (event) => {
    setup.profile.line = event.target.value;
    keepAddress();
    if (shown) draw(shown);
  });
}
$('profile-index').addEventListener('input', (event) => {
  const index = Number(event.target.value);
  if (!Number.isInteger(index) || index < 1 || index > kPoints) return;
  setup.profile.index = index;
  keepAddress();
  if (shown) draw(shown);
});
$('explore-colormap').addEventListener('change', (event) => {
  setup.colormap = event.target.value;
  keepAddress();
  if (shown) draw(shown);
});
$('explore-contrast').addEventListener('change', (event) => {
  setup.contrast = event.target.value;
  keepAddress();
  if (shown) draw(shown);
});

// --- Drawing -------------------------------------------------------------

function draw(answer) {
  shown = answer;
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
  drawing.show(answer);
  $('explore-summary').textContent = `${answer.openCells} open cells; Fresnel number ` +
    `${formatNumber(answer.fresnel)}: the ${answer.regime} regime.`;
}

$('explore-map').addEventListener('click', (event) => {
  const { i, j } = drawing.pointAt(event.clientX, event.clientY);
  setup.profile.index = setup.profile.line === 'row' ? j : i;
  $('profile-index').value = String(setup.profile.index);
  keepAddress();
  if (shown) draw(shown);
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
  const title = `λ ${setup.wavelength}, D ${setup.distance}, ${setup.model} model, ` +
    $('explore-summary').textContent;
  drawing.figure(title).toBlob((blob) => download(blob, `${setupName()}.png`), 'image/png');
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

function showView(name) {
  const explore = name === 'explore';
  view.hidden = !explore;
  if (runView) runView.hidden = explore;
  // The Run view's script, with its program, only once it is shown.
  if (!explore) window.diffractionViews.load('run');
  $('tab-explore').setAttribute('aria-current', explore ? 'page' : 'false');
  $('tab-run').setAttribute('aria-current', explore ? 'false' : 'page');
  history.replaceState(null, '', explore ? addressOfSetup('explore') : addressOfSetup('run'));
  if (explore) update();
}

for (const tab of document.querySelectorAll('#views a')) {
  tab.addEventListener('click', (event) => {
    event.preventDefault();
    showView(tab.dataset.view);
  });
}

const parameters = new URLSearchParams(location.search);
const startView = parameters.get('view') === 'explore' ? 'explore' : 'run';
if (startView === 'explore') {
  view.hidden = false;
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
  showView(startView);
});

window.diffractionExplore = {
  // The answer now shown, once no newer setup is waiting or being computed.
  settled: () => shown !== null && inFlight === null && wanted === null,
  fieldCsv,
  address: () => {
    writeAddress();
    return location.href;
  },
  // The barrier in the renderer's file format, 20 lines of 20 characters.
  barrierRows: () => barrierRows(setup.cells),
  shownStatus: () => shown?.status ?? null,
  // How long the worker took for its last answers, in milliseconds.
  workerTimes: () => [...workerTimes],
};
