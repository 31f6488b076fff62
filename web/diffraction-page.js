// The page around the simulator: it gives the program (diffraction.js and
// diffraction.wasm) its key presses, shows its console and its screen, and
// starts a fresh instance of it for every run.
import { ConsoleArea } from './page-console.js';
import {
  kCellCount, kKeyQueueRoom, kOpaqueCellKey, kOpenCellKey, kPresets, kRunPhases,
} from './page-facts.js';
import { isBackTabKey, isBrowserKey, isLeaveKey, keyEvent, kModifierKeys } from './page-keys.js';
import { fitScreen } from './page-layout.js';
import { driverFile, load, LoadProblem } from './page-loading.js';
import { kLongestBarrierText, tooLong, withStrings } from './page-texts.js';

const $ = (id) => document.getElementById(id);
const screenArea = $('screen');
const consoleView = $('console');
const canvas = $('canvas');
const context = canvas.getContext('2d', { alpha: false });
const endedLine = $('ended');
const presetMenu = $('preset');
const barrierMessage = $('barrier-message');
const focusHint = $('focus-hint');

// What the tests and the benchmark read: times of the run's milestones.
const timing = { firstPrompt: null, lastKey: null, waiting: null, lastWait: null, ended: null };

const consoleArea = new ConsoleArea(consoleView, $('console-log'));
const { fitCanvas, showPicture } = fitScreen(screenArea, canvas, $('picture'));
let loaded = null;
let loadFailed = false;

function showLoadProblem(problem) {
  const why = problem instanceof LoadProblem ? problem.message : String(problem);
  $('load-problem-text').textContent = `Could not load the simulator (${why}).`;
  $('load-problem').hidden = false;
}
$('retry').addEventListener('click', () => {
  $('load-problem').hidden = true;
  loaded = null;
  startRun();
});

let current = null;  // the run the page shows; an older one is forgotten
const presets = kPresets;

// One run: one fresh instance of the program, with its own key queue.
class Run {
  constructor() {
    this.keys = [];
    this.keysTyped = 0;
    this.wake = null;
    this.graphics = false;
    this.ended = false;
    this.status = null;
    this.program = null;  // the module, from before its main starts
    this.instance = null;
    this.described = null;
    this.pictureShown = false;
  }
  active() {
    return current === this && !this.ended;
  }
  push(event) {
    if (!this.active()) return;
    this.keys.push(event);
    this.keysTyped += 1;
    if (this.wake) {
      const wake = this.wake;
      this.wake = null;
      wake();
    }
  }
  // Where the program is: 'prompts', 'barrier', 'computing', 'end', or
  // 'ended' once it has ended ('loading' before it runs).
  phase() {
    if (this.ended) return 'ended';
    if (!this.program) return 'loading';
    return kRunPhases[this.program._diffraction_run_phase()] ?? 'loading';
  }
  cellsDecided() {
    return this.program ? this.program._diffraction_cells_decided() : 0;
  }
  // What the program calls (platform/web/page_bridge.cpp).
  bridge() {
    return {
      takeKey: () => this.keys.shift() ?? null,
      waitForKey: () => {
        if (current === this) {
          timing.lastWait = performance.now();
          if (timing.waiting === null) timing.waiting = timing.lastWait;
          // Once the program has put its stack aside: it is between calls.
          queueMicrotask(() => refresh(this));
        }
        if (this.keys.length) return Promise.resolve();
        return new Promise((resolve) => { this.wake = resolve; });
      },
      writeConsole: (bytes) => {
        if (current !== this) return;
        if (timing.firstPrompt === null) timing.firstPrompt = performance.now();
        consoleArea.write(bytes);
      },
      graphicsStarted: () => {
        if (current !== this) return;
        this.graphics = true;
        $('canvas-note').hidden = true;
        $('save-picture').disabled = false;
        showPicture();
      },
      showScreen: (rgba, width, height) => {
        if (current !== this) return;
        if (canvas.width !== width || canvas.height !== height) {
          canvas.width = width;
          canvas.height = height;
        }
        // A frame the browser has no memory for is not shown; the run goes
        // on, and the next frame tries again.
        try {
          const image = context.createImageData(width, height);
          image.data.set(rgba);
          context.putImageData(image, 0, 0);
        } catch (error) {
          console.warn(`a frame not shown: ${error}`);
        }
      },
      runEnded: (status) => {
        if (current !== this) return;
        this.ended = true;
        this.status = status;
        timing.ended = performance.now();
        showEnd(status);
        refresh(this);
      },
    };
  }
}

// The controls and the picture's description for where the run is now.
function refresh(run) {
  if (run !== current) return;
  const phase = run.phase();
  $('touch-enter').disabled = phase !== 'prompts';
  $('touch-space').disabled = phase !== 'prompts';
  for (const button of document.querySelectorAll('#touch-keys button[data-key]')) {
    button.disabled = button.dataset.key === 'k' ? phase !== 'end' : phase !== 'barrier';
  }
  describeScreen(run, phase);
  if (phase === 'end' && !run.pictureShown) {
    run.pictureShown = true;
    showPicture();
  }
}

// The canvas's text alternative: what the screen shows, in words.
function describeScreen(run, phase) {
  const cells = phase === 'barrier' ? run.cellsDecided() : -1;
  const key = `${phase} ${cells}`;
  if (run.described === key) return;
  run.described = key;
  let text = '';
  if (run.graphics && run.program) {
    text = run.program.UTF8ToString(run.program._diffraction_describe_screen());
  }
  if (!run.graphics) {
    text = 'The simulator\'s screen, empty until both numbers are typed.';
    if (phase === 'ended') text = 'The simulator\'s screen, empty: the run ended before it.';
  } else if (phase === 'barrier') {
    text += ' The run waits for the next cell\'s key.';
  } else if (phase === 'computing') {
    text += ' The field is being computed.';
  } else if (phase === 'end') {
    text += ' The run waits for k.';
  } else if (phase === 'ended') {
    text += ` The run has ended with exit status ${run.status}.`;
  }
  canvas.setAttribute('aria-label', text.trim());
}

function showEnd(status) {
  const how = status === 0 ? '"k" pressed' : consoleArea.lastText();
  endedLine.textContent = `The run ended with exit status ${status}: ${how}`;
  endedLine.className = status === 0 ? 'normal' : 'stopped';
  consoleView.classList.add('run-ended');
  focusHint.classList.add('ended');
  $('new-run').classList.add('ready');
  updateBarrierControls();
  showPicture();
}

// A fresh run; `focus` false keeps the focus where it is (on the button that
// started it).
async function startRun({ focus = true } = {}) {
  const run = new Run();
  current = run;
  for (const milestone of Object.keys(timing)) timing[milestone] = null;
  consoleArea.clear();
  endedLine.textContent = '';
  endedLine.className = '';
  consoleView.classList.remove('run-ended');
  focusHint.classList.remove('ended');
  $('new-run').classList.remove('ready');
  $('canvas-note').hidden = false;
  $('save-picture').disabled = true;
  barrierMessage.textContent = '';
  context.fillStyle = '#000';
  context.fillRect(0, 0, canvas.width, canvas.height);
  refresh(run);
  updateBarrierControls();
  if (focus) screenArea.focus({ preventScroll: true });
  try {
    loaded ??= load(loadFailed);
    const { module } = await loaded;
    if (current !== run) return;
    run.instance = await createDiffraction({
      page: run.bridge(),
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
        return {};
      },
      // The program's DriverPath (web/CMakeLists.txt), in its own file
      // system, holds the driver file before the run starts.
      preRun: [(program) => {
        run.program = program;
        program.FS.mkdir('/driver');
        const name = program.UTF8ToString(program._diffraction_driver_file_name());
        program.addRunDependency('driver file');
        driverFile(name).then((bytes) => {
          if (bytes) program.FS.writeFile(`/driver/${name}`, bytes);
          program.removeRunDependency('driver file');
        });
      }],
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
    });
    updateBarrierControls();
  } catch (error) {
    loaded = null;
    loadFailed = true;
    if (current === run) showLoadProblem(error);
  }
}

// The touch row's cell buttons type the program's own two cell keys.
document.querySelector('#touch-keys [data-cell="open"]').dataset.key = kOpenCellKey;
document.querySelector('#touch-keys [data-cell="opaque"]').dataset.key = kOpaqueCellKey;

for (const preset of presets) {
  const option = document.createElement('option');
  option.value = preset.name;
  option.textContent = preset.name;
  presetMenu.append(option);
}
presetMenu.value = 'double-slit';

const chosenPreset = () => presets.find((p) => p.name === presetMenu.value);

// The chosen barrier described, with the numbers where it shows, which the
// button beside it types.
function describePreset() {
  const preset = chosenPreset();
  // A barrier without an open cell shows at no wavelength: it stops.
  const shows = preset?.keys.includes(kOpenCellKey)
    ? `; it shows at wavelength ${preset.wavelength} and distance ${preset.distance}` : '';
  $('preset-description').textContent = preset ? `${preset.description}${shows}.` : '';
  $('type-values').textContent = `Type ${preset.wavelength} ${preset.distance}`;
}
presetMenu.addEventListener('change', describePreset);
describePreset();

// The page's typing controls are live while a run is; when one cannot
// type at this point of the run, it says why instead.
function updateBarrierControls() {
  const live = current !== null && current.instance !== null && !current.ended;
  presetMenu.disabled = !presets.length;
  $('type-preset').disabled = !live || !presets.length;
  $('type-values').disabled = !live;
  $('type-barrier').disabled = !live;
}

function say(text, isError = true) {
  barrierMessage.textContent = text;
  barrierMessage.className = isError ? 'error' : '';
}

// Why the barrier's keys cannot be typed now, or null when they can: only
// into a barrier without a decided cell, while the run is at the barrier.
function whyNoBarrier() {
  if (!current || !current.program) return 'The simulator has not started yet.';
  const phase = current.phase();
  if (phase === 'prompts') {
    return 'Nothing typed: the barrier comes after the two numbers (type them first).';
  }
  if (phase === 'barrier') {
    const decided = current.cellsDecided() + current.keys.length;
    if (decided === 0) return null;
    return `Nothing typed: the barrier already has cells decided (${Math.min(decided, kCellCount)}` +
      ` of ${kCellCount}), and a barrier is typed only into an empty one; New run starts afresh.`;
  }
  if (phase === 'ended') return 'Nothing typed: the run has ended; New run starts another.';
  return 'Nothing typed: the barrier is complete; New run starts a run with a new one.';
}

// Whether `count` more keys fit in what the run holds: the keys the page
// types at once never go past the run's key queue, so none is lost.
function roomFor(count) {
  if (!current) return false;
  if (current.keys.length + count <= kKeyQueueRoom) return true;
  say(`Nothing typed: ${count} keys would not fit in the run's ${kKeyQueueRoom} keys ` +
    `(${current.keys.length} still waiting).`);
  return false;
}

// Cell keys as typed, each a character key; false when nothing was typed.
function typeCellKeys(keys) {
  if (!roomFor(keys.length)) return false;
  for (const key of keys) current.push(keyEvent(key, key === ' ' ? 'Space' : ''));
  timing.lastKey = performance.now();
  return true;
}

// A line typed at a prompt and Enter; false when nothing was typed.
function typeText(text) {
  if (!roomFor([...text].length + 1)) return false;
  for (const ch of text) current.push(keyEvent(ch, ''));
  current.push(keyEvent('Enter', 'Enter'));
  timing.lastKey = performance.now();
  return true;
}

screenArea.addEventListener('keydown', (event) => {
  // Keys typed in the page's own controls (the barrier text, the menu) stay there.
  if (event.target !== screenArea) return;
  if (event.isComposing || kModifierKeys.has(event.key) || event.metaKey) return;
  if (isBrowserKey(event) || isBackTabKey(event)) return;
  if (isLeaveKey(event)) {
    event.preventDefault();
    $('new-run').focus();
    return;
  }
  if (!current || current.ended) return;
  event.preventDefault();
  timing.lastKey = performance.now();
  current.push(keyEvent(event.key, event.code, {
    shift: event.shiftKey,
    ctrl: event.ctrlKey,
    alt: event.altKey,
    altGraph: event.getModifierState('AltGraph'),
  }));
});

// The cursor blinks by a timer while the simulator has the focus: a CSS
// animation would restyle the page at every frame, a cost while it waits.
let blink = null;
screenArea.addEventListener('focus', () => {
  focusHint.classList.add('focused');
  if (blink === null) {
    blink = setInterval(() => consoleView.classList.toggle('blink-off'), 530);
  }
});
screenArea.addEventListener('blur', () => {
  focusHint.classList.remove('focused');
  clearInterval(blink);
  blink = null;
  consoleView.classList.remove('blink-off');
});

// A button pressed from the keyboard keeps the focus, so the next button is
// a Tab away; one clicked with a pointer hands the focus to the simulator,
// where the next key then goes.
function onClick(id, action) {
  $(id).addEventListener('click', (event) => {
    const byPointer = event.detail > 0;
    action({ byPointer });
    if (byPointer &&
        (!$('own-barrier').contains(document.activeElement) || id === 'type-barrier')) {
      screenArea.focus({ preventScroll: true });
    }
  });
}

onClick('new-run', ({ byPointer }) => startRun({ focus: byPointer }));
onClick('save-picture', () => {
  canvas.toBlob((blob) => {
    const stamp = new Date();
    const two = (n) => String(n).padStart(2, '0');
    const name = `diffraction-${stamp.getFullYear()}${two(stamp.getMonth() + 1)}` +
      `${two(stamp.getDate())}-${two(stamp.getHours())}${two(stamp.getMinutes())}` +
      `${two(stamp.getSeconds())}.png`;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }, 'image/png');
});
function typePreset(name) {
  const preset = presets.find((p) => p.name === name);
  if (!preset) return;
  const why = whyNoBarrier();
  if (why) {
    say(why);
    return;
  }
  if (typeCellKeys(preset.keys)) say(`${preset.name}: ${kCellCount} cell keys typed.`, false);
}
onClick('type-preset', () => typePreset(presetMenu.value));
onClick('type-values', () => {
  if (!current || current.phase() !== 'prompts' || current.keysTyped > 0) {
    say('Nothing typed: the two numbers go in at the first prompt, before anything else ' +
      'is typed; New run starts afresh.');
    return;
  }
  const { wavelength, distance } = chosenPreset();
  if (typeText(`${wavelength} ${distance}`)) {
    say(`Wavelength ${wavelength} and distance ${distance} typed.`, false);
  }
});

// A barrier file, read by the batch renderer's own reader in the program.
function typeBarrierFile(name, text) {
  const why = whyNoBarrier();
  if (why) {
    say(why);
    return;
  }
  const size = new TextEncoder().encode(text).length;
  if (size > kLongestBarrierText) {
    say(tooLong(name, size, text.slice(0, kLongestBarrierText + 1)));
    return;
  }
  const program = current.program;
  const result = withStrings(program, [name, text],
    (namePointer, textPointer) => program._diffraction_barrier_keys(namePointer, textPointer));
  if (result === null || result.startsWith('!')) {
    say(result === null ? `${name}: the page has no memory left for this text` : result.slice(1));
    return;
  }
  if (typeCellKeys(result)) say(`${name}: ${kCellCount} cell keys typed.`, false);
}
onClick('type-barrier', () => typeBarrierFile('pasted barrier', $('barrier-text').value));

document.addEventListener('dragover', (event) => event.preventDefault());
document.addEventListener('drop', async (event) => {
  event.preventDefault();
  const file = event.dataTransfer?.files?.[0];
  if (!file) return;
  // A file far too long is not read whole.
  if (file.size > kLongestBarrierText) {
    const head = await file.slice(0, kLongestBarrierText + 1).text();
    say(tooLong(file.name, file.size, head));
    return;
  }
  const text = await file.text();
  $('barrier-text').value = text;
  typeBarrierFile(file.name, text);
});

// Touch screens: a line for the prompts and the cell keys as buttons, each
// live only where the run takes it.
$('touch-line').addEventListener('submit', (event) => {
  event.preventDefault();
  if (current?.phase() !== 'prompts') return;
  typeText($('touch-text').value);
  $('touch-text').value = '';
});
$('touch-space').addEventListener('click', () => {
  const line = $('touch-text');
  const at = line.selectionStart ?? line.value.length;
  line.value = `${line.value.slice(0, at)} ${line.value.slice(line.selectionEnd ?? at)}`;
  line.focus();
  line.setSelectionRange(at + 1, at + 1);
});
for (const button of document.querySelectorAll('#touch-keys button[data-key]')) {
  button.addEventListener('click', () => {
    const phase = current?.phase();
    if (button.dataset.key === 'k' ? phase !== 'end' : phase !== 'barrier') return;
    typeCellKeys(button.dataset.key);
  });
}

window.diffractionPage = {
  timing,
  consoleText: () => consoleArea.text(),
  endedText: () => (current?.ended ? endedLine.textContent : null),
  ended: () => current !== null && current.ended,
  phase: () => current?.phase() ?? null,
  // The run waits for a key and has none: everything typed is taken in.
  idle: () => current !== null && (current.ended || (current.wake !== null && !current.keys.length)),
  typeCellKeys,
  typeText,
  typeBarrierFile,
  typePreset,
  // A key press as the keyboard gives it, for the tests.
  pressKey: (key, code, modifiers) => current?.push(keyEvent(key, code, modifiers)),
  presetKeys: (name) => presets.find((p) => p.name === name)?.keys ?? null,
  // The running program's module, for the tests of its memory.
  program: () => current?.program ?? null,
  startRun,
};

fitCanvas();
startRun();
