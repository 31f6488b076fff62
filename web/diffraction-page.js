// The page around the simulator: it gives the program (diffraction.js and
// diffraction.wasm) its key presses, shows its console and its screen, and
// starts a fresh instance of it for every run.
'use strict';

(() => {
  const kWidth = 640;
  const kHeight = 480;
  const kCellCount = 400;
  const kConsoleLines = 400;
  const kModifierKeys = new Set([
    'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock', 'NumLock', 'Fn', 'Hyper',
    'Super', 'Dead', 'Process', 'Unidentified', 'Compose',
  ]);

  const $ = (id) => document.getElementById(id);
  const screenArea = $('screen');
  const consoleView = $('console');
  const canvas = $('canvas');
  const context = canvas.getContext('2d', { alpha: false });
  const endedLine = $('ended');
  const presetMenu = $('preset');
  const barrierMessage = $('barrier-message');

  // What the tests and the benchmark read: times of the run's milestones.
  const timing = { firstPrompt: null, lastKey: null, waiting: null, lastWait: null, ended: null };

  // The console area as a terminal shows the console's bytes: characters at
  // the cursor, CR to the line's start, LF down a line, BS one left.
  class ConsoleArea {
    constructor(view) {
      this.view = view;
      this.clear();
    }
    clear() {
      this.lines = [[]];
      this.row = 0;
      this.column = 0;
      this.decoder = new TextDecoder('utf-8');
      this.lastWritten = null;
      this.render();
    }
    write(bytes) {
      const text = this.decoder.decode(bytes, { stream: true });
      this.lastWritten = text;
      for (const ch of text) {
        if (ch === '\r') {
          this.column = 0;
        } else if (ch === '\n') {
          this.row += 1;
          if (this.row === this.lines.length) this.lines.push([]);
        } else if (ch === '\b') {
          this.column = Math.max(0, this.column - 1);
        } else if (ch >= ' ' && ch !== '\x7f') {
          const line = this.lines[this.row];
          while (line.length < this.column) line.push(' ');
          line[this.column] = ch;
          this.column += 1;
        }
      }
      const extra = this.lines.length - kConsoleLines;
      if (extra > 0) {
        this.lines.splice(0, extra);
        this.row -= extra;
      }
      this.render();
    }
    // The text as shown, lines without trailing blanks.
    text() {
      return this.lines.map((line) => line.join('').trimEnd()).join('\n').trimEnd();
    }
    // What the console wrote last, without its line end: a stop's report or "^C".
    lastText() {
      return (this.lastWritten ?? '').replace(/[\r\n]+$/, '');
    }
    render() {
      const before = this.lines.slice(0, this.row).map((line) => line.join(''));
      const line = this.lines[this.row];
      const head = line.slice(0, this.column).join('').padEnd(this.column, ' ');
      const under = line[this.column] ?? ' ';
      const tail = line.slice(this.column + 1).join('');
      const after = this.lines.slice(this.row + 1).map((l) => l.join(''));
      this.view.textContent = '';
      const text = (s) => document.createTextNode(s);
      this.view.append(text(before.length ? before.join('\n') + '\n' : ''), text(head));
      const cursor = document.createElement('span');
      cursor.className = 'cursor';
      cursor.textContent = under;
      this.view.append(cursor, text(tail + (after.length ? '\n' + after.join('\n') : '')));
      this.view.scrollTop = this.view.scrollHeight;
    }
  }

  const consoleArea = new ConsoleArea(consoleView);

  // The canvas at the largest whole factor that fits beside the console,
  // shrunk below 1 only on screens narrower than the picture.
  function fitCanvas() {
    const box = $('picture').getBoundingClientRect();
    const top = canvas.getBoundingClientRect().top + window.scrollY;
    const width = Math.max(0, box.width);
    // Room below the canvas for the line that tells how the run ended.
    const height = Math.max(kHeight, window.innerHeight - top - 32);
    let factor = Math.floor(Math.min(width / kWidth, height / kHeight));
    if (factor < 1) factor = Math.min(1, width / kWidth);
    canvas.style.width = `${Math.floor(kWidth * factor)}px`;
    canvas.style.height = `${Math.floor(kHeight * factor)}px`;
  }
  window.addEventListener('resize', fitCanvas);

  // Loaded once and shared by every run: the compiled program, the driver file.
  const loaded = (async () => {
    const wasm = fetch('diffraction.wasm', { credentials: 'same-origin' });
    const compiled = WebAssembly.compileStreaming
      ? WebAssembly.compileStreaming(wasm).catch(async () =>
        WebAssembly.compile(await (await fetch('diffraction.wasm')).arrayBuffer()))
      : wasm.then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
    // Without its driver file the program runs all the same, and ends as
    // it ends natively: the graphics message after the prompts, status 1.
    const driver = fetch('EGAVGA.BGI', { credentials: 'same-origin' })
      .then((response) => (response.ok ? response.arrayBuffer() : null))
      .catch(() => null);
    const driverBytes = await driver;
    return { module: await compiled, driver: driverBytes && new Uint8Array(driverBytes) };
  })();

  let current = null;  // the run the page shows; an older one is forgotten
  let presets = [];

  // One run: one fresh instance of the program, with its own key queue.
  class Run {
    constructor() {
      this.keys = [];
      this.wake = null;
      this.graphics = false;
      this.ended = false;
      this.instance = null;
    }
    active() {
      return current === this && !this.ended;
    }
    push(event) {
      if (!this.active()) return;
      this.keys.push(event);
      if (this.wake) {
        const wake = this.wake;
        this.wake = null;
        wake();
      }
    }
    // What the program calls (platform/web/page_bridge.cpp).
    bridge() {
      return {
        takeKey: () => this.keys.shift() ?? null,
        waitForKey: () => {
          if (current === this) {
            timing.lastWait = performance.now();
            if (timing.waiting === null) timing.waiting = timing.lastWait;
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
          updateBarrierControls();
        },
        showScreen: (rgba, width, height) => {
          if (current !== this) return;
          if (canvas.width !== width || canvas.height !== height) {
            canvas.width = width;
            canvas.height = height;
          }
          const image = context.createImageData(width, height);
          image.data.set(rgba);
          context.putImageData(image, 0, 0);
        },
        runEnded: (status) => {
          if (current !== this) return;
          this.ended = true;
          timing.ended = performance.now();
          showEnd(status);
          updateBarrierControls();
        },
      };
    }
  }

  function showEnd(status) {
    const how = status === 0 ? '"k" pressed' : consoleArea.lastText();
    endedLine.textContent = `The run ended with exit status ${status}: ${how}`;
    endedLine.className = status === 0 ? 'normal' : 'stopped';
    endedLine.hidden = false;
    consoleView.classList.add('run-ended');
    focusHint.classList.add('ended');
    $('new-run').classList.add('ready');
  }

  async function startRun() {
    const run = new Run();
    current = run;
    for (const milestone of Object.keys(timing)) timing[milestone] = null;
    consoleArea.clear();
    endedLine.hidden = true;
    consoleView.classList.remove('run-ended');
    focusHint.classList.remove('ended');
    $('new-run').classList.remove('ready');
    $('canvas-note').hidden = false;
    $('save-picture').disabled = true;
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
    updateBarrierControls();
    screenArea.focus();
    try {
      const { module, driver } = await loaded;
      if (current !== run) return;
      run.instance = await createDiffraction({
        page: run.bridge(),
        instantiateWasm: (imports, receive) => {
          WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
          return {};
        },
        // The program's DriverPath (web/CMakeLists.txt), in its own file system.
        preRun: [(program) => {
          program.FS.mkdir('/driver');
          if (driver) program.FS.writeFile('/driver/EGAVGA.BGI', driver);
        }],
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
      });
      if (!presets.length) loadPresets(run.instance);
    } catch (error) {
      consoleArea.write(new TextEncoder().encode(`The simulator could not start: ${error}\r\n`));
    }
  }

  // The program's exports are called straight: its run is suspended in a
  // wait meanwhile, and ccall would wait for the run's end.
  function withStrings(program, strings, call) {
    const pointers = strings.map((text) => {
      const size = program.lengthBytesUTF8(text) + 1;
      const pointer = program._malloc(size);
      program.stringToUTF8(text, pointer, size);
      return pointer;
    });
    try {
      return program.UTF8ToString(call(...pointers));
    } finally {
      pointers.forEach((pointer) => program._free(pointer));
    }
  }

  function loadPresets(program) {
    const listing = program.UTF8ToString(program._diffraction_presets());
    presets = listing.split('\n').filter(Boolean).map((line) => {
      const [name, description, keys] = line.split('\t');
      return { name, description, keys };
    });
    presetMenu.textContent = '';
    for (const preset of presets) {
      const option = document.createElement('option');
      option.value = preset.name;
      option.textContent = preset.name;
      presetMenu.append(option);
    }
    presetMenu.value = 'double-slit';
    describePreset();
    updateBarrierControls();
  }

  function describePreset() {
    const preset = presets.find((p) => p.name === presetMenu.value);
    $('preset-description').textContent = preset ? preset.description : '';
  }
  presetMenu.addEventListener('change', describePreset);

  function updateBarrierControls() {
    const open = current !== null && current.graphics && !current.ended;
    presetMenu.disabled = !presets.length;
    $('type-preset').disabled = !open || !presets.length;
    $('type-barrier').disabled = !open || current.instance === null;
  }

  // A key typed into the page, as the program's key source takes it in.
  function keyEvent(key, code, modifiers = {}) {
    return {
      key,
      code,
      shiftKey: !!modifiers.shift,
      ctrlKey: !!modifiers.ctrl,
      altKey: !!modifiers.alt,
      altGraph: !!modifiers.altGraph,
    };
  }

  // Cell keys as typed: a space leaves a cell open, '#' makes it opaque.
  function typeCellKeys(keys) {
    if (!current) return;
    for (const key of keys) {
      current.push(key === ' ' ? keyEvent(' ', 'Space') : keyEvent(key, '', { shift: key === '#' }));
    }
    timing.lastKey = performance.now();
    screenArea.focus();
  }

  function typeText(text) {
    for (const ch of text) current?.push(keyEvent(ch, ''));
    current?.push(keyEvent('Enter', 'Enter'));
    timing.lastKey = performance.now();
  }

  screenArea.addEventListener('keydown', (event) => {
    // Keys typed in the page's own controls (the barrier text, the menu) stay there.
    if (event.target !== screenArea) return;
    if (event.isComposing || kModifierKeys.has(event.key) || event.metaKey) return;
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
  const focusHint = $('focus-hint');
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

  // Buttons hand the focus back, so the next key goes to the simulator.
  function onClick(id, action) {
    $(id).addEventListener('click', () => {
      action();
      if (!$('own-barrier').contains(document.activeElement) || id === 'type-barrier') {
        screenArea.focus();
      }
    });
  }

  onClick('new-run', startRun);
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
  onClick('type-preset', () => {
    const preset = presets.find((p) => p.name === presetMenu.value);
    if (preset) typeCellKeys(preset.keys);
  });

  // A barrier file, read by the batch renderer's own reader in the program.
  function typeBarrierFile(name, text) {
    if (!current || !current.instance || !current.graphics || current.ended) {
      barrierMessage.textContent = 'A barrier is typed once the picture has started.';
      return;
    }
    const program = current.instance;
    const result = withStrings(program, [name, text],
      (namePointer, textPointer) => program._diffraction_barrier_keys(namePointer, textPointer));
    if (result.startsWith('!')) {
      barrierMessage.textContent = result.slice(1);
      barrierMessage.className = 'error';
      return;
    }
    barrierMessage.textContent = `${name}: ${kCellCount} cell keys typed.`;
    barrierMessage.className = '';
    typeCellKeys(result);
  }
  onClick('type-barrier', () => typeBarrierFile('pasted barrier', $('barrier-text').value));

  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', async (event) => {
    event.preventDefault();
    const file = event.dataTransfer?.files?.[0];
    if (!file) return;
    const text = await file.text();
    $('barrier-text').value = text;
    typeBarrierFile(file.name, text);
  });

  // Touch screens: a line for the prompts and the cell keys as buttons.
  $('touch-line').addEventListener('submit', (event) => {
    event.preventDefault();
    typeText($('touch-text').value);
    $('touch-text').value = '';
  });
  for (const button of document.querySelectorAll('#touch-keys button[data-key]')) {
    button.addEventListener('click', () => typeCellKeys(button.dataset.key));
  }

  window.diffractionPage = {
    timing,
    consoleText: () => consoleArea.text(),
    endedText: () => (endedLine.hidden ? null : endedLine.textContent),
    ended: () => current !== null && current.ended,
    // The run waits for a key and has none: everything typed is taken in.
    idle: () => current !== null && (current.ended || (current.wake !== null && !current.keys.length)),
    typeCellKeys,
    typeBarrierFile,
    // A key press as the keyboard gives it, for the tests.
    pressKey: (key, code, modifiers) => current?.push(keyEvent(key, code, modifiers)),
    presetKeys: (name) => presets.find((p) => p.name === name)?.keys ?? null,
    startRun,
  };

  fitCanvas();
  startRun();
})();
