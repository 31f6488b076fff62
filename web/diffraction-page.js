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
  // A barrier file is 20 lines of 20 characters, at most 440 bytes with CR LF
  // line ends; a text far longer is no barrier and never goes to the program.
  const kLongestBarrierText = 4096;
  // Where every named barrier shows (at the prompts' 100 and 50 the wave is
  // five times the barrier, and every barrier gives a point source's rings).
  const kShowingValues = { wavelength: '5', distance: '30' };
  // The program's phases (web/page_main.cpp) by their numbers.
  const kPhases = ['prompts', 'barrier', 'computing', 'end'];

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

  // The console area as a terminal shows the console's bytes: characters at
  // the cursor, CR to the line's start, LF down a line, BS one left. Its
  // text also goes to a log for screen readers, to which each write only
  // adds: a line's new characters, or a new line.
  class ConsoleArea {
    constructor(view, log) {
      this.view = view;
      this.log = log;
      this.clear();
    }
    clear() {
      this.lines = [[]];
      this.row = 0;
      this.column = 0;
      this.decoder = new TextDecoder('utf-8');
      this.lastWritten = null;
      this.log.textContent = '';
      this.logLines = [];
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
        this.logLines.splice(0, extra).forEach((node) => node.parentNode.remove());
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
      this.renderLog();
    }
    // A line that only grew gets its new characters appended; a line edited
    // back (Backspace, Escape) is rewritten, that line alone.
    renderLog() {
      this.lines.forEach((line, index) => {
        const shown = line.join('').trimEnd();
        let node = this.logLines[index];
        if (!node) {
          if (!shown) return;
          for (let missing = this.logLines.length; missing <= index; ++missing) {
            const element = document.createElement('div');
            const lineText = document.createTextNode('');
            element.append(lineText);
            this.log.append(element);
            this.logLines.push(lineText);
          }
          node = this.logLines[index];
        }
        if (node.data === shown) return;
        if (shown.startsWith(node.data)) {
          node.appendData(shown.slice(node.data.length));
        } else {
          node.data = shown;
        }
      });
    }
  }

  const consoleArea = new ConsoleArea(consoleView, $('console-log'));

  // The layout and the picture's size, in device pixels: the largest whole
  // number of device pixels per pixel of the screen that fits, so that at
  // every zoom each pixel of the screen is the same square of device pixels.
  // Beside the console when the picture keeps at least kSideBySideWidth CSS
  // pixels there, else below it. Where not even one device pixel per pixel
  // fits, and on a phone where a whole factor would leave much of the width
  // empty, the picture takes the width with nearest scaling.
  const kSideBySideWidth = 400;
  const kEndLineRoom = 36;  // the line under the picture that tells how the run ended
  const kGap = 16;
  function consoleWidth(fontPixels) {
    return fontPixels * 0.602 * 36 + 26;
  }
  function fitCanvas() {
    const dpr = window.devicePixelRatio || 1;
    const style = getComputedStyle(screenArea);
    const width = screenArea.clientWidth - parseFloat(style.paddingLeft)
      - parseFloat(style.paddingRight);
    if (width <= 0) return;  // not shown now: fitted when it is
    const screenTop = screenArea.getBoundingClientRect().top + window.scrollY;
    // Whole in the window without scrolling where it fits so, else whole
    // once scrolled into view.
    const unscrolled = window.innerHeight - screenTop - kEndLineRoom;
    const besideHeight = unscrolled * dpr >= kHeight ? unscrolled
      : window.innerHeight - kEndLineRoom;
    const wholeFactor = (cssWidth, cssHeight) =>
      Math.floor(Math.min(cssWidth * dpr / kWidth, cssHeight * dpr / kHeight));
    let layout = null;
    let factor = 0;
    for (const [name, font] of [['side-by-side', 15], ['side-by-side compact', 13]]) {
      const f = wholeFactor(width - consoleWidth(font) - kGap, besideHeight);
      if (f >= 1 && f * kWidth / dpr >= Math.min(kSideBySideWidth, kWidth)) {
        layout = name;
        factor = f;
        break;
      }
    }
    let devicePixels;
    if (layout) {
      devicePixels = factor * kWidth;
    } else {
      layout = '';
      // A phone's width decides alone: its height changes as its on-screen
      // keyboard comes and goes.
      const phone = width < kWidth;
      const height = window.innerHeight - kEndLineRoom;
      const fits = phone ? width * dpr / kWidth
        : Math.min(width * dpr / kWidth, height * dpr / kHeight);
      factor = Math.floor(fits);
      devicePixels = factor >= 1 && (!phone || factor >= 0.9 * fits)
        ? factor * kWidth : Math.max(1, Math.floor(fits * kWidth));
    }
    screenArea.className = layout;
    canvas.style.width = `${devicePixels / dpr}px`;
    canvas.style.height = `${(devicePixels * kHeight) / kWidth / dpr}px`;
    alignCanvas(dpr);
  }
  // The canvas's corner on a device pixel: the browser draws a canvas that
  // starts between two of them resampled, a pixel smeared over its neighbour.
  function alignCanvas(dpr) {
    canvas.style.marginLeft = '0px';
    canvas.style.marginTop = '0px';
    const box = canvas.getBoundingClientRect();
    const shift = (at) => {
      const device = at * dpr;
      return (Math.ceil(device - 1e-3) - device) / dpr;
    };
    canvas.style.marginLeft = `${shift(box.left + window.scrollX)}px`;
    canvas.style.marginTop = `${shift(box.top + window.scrollY)}px`;
  }
  window.addEventListener('resize', fitCanvas);
  // The simulator's area shown again, or its width changed by the page.
  new ResizeObserver(() => fitCanvas()).observe(screenArea);
  // A zoom changes the device pixels per CSS pixel, and not always the size.
  let resolutionQuery = null;
  function watchResolution() {
    resolutionQuery?.removeEventListener('change', onResolution);
    resolutionQuery = matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
    resolutionQuery.addEventListener('change', onResolution);
  }
  function onResolution() {
    fitCanvas();
    watchResolution();
  }
  watchResolution();

  // The picture whole in the window once the run draws it.
  function showPicture() {
    fitCanvas();
    const box = $('picture').getBoundingClientRect();
    if (box.top < 0 || box.bottom > window.innerHeight) {
      $('picture').scrollIntoView({ block: box.height > window.innerHeight ? 'start' : 'nearest' });
    }
  }

  // What went wrong while loading the simulator, in words a user can act on.
  class LoadProblem extends Error {}
  async function fetchOk(name, again) {
    let response;
    try {
      // A retry asks the server again rather than a cache.
      response = await fetch(name,
        { credentials: 'same-origin', cache: again ? 'reload' : 'default' });
    } catch {
      throw new LoadProblem(`${name}: network`);
    }
    if (!response.ok) throw new LoadProblem(`${name}: file not found (${response.status})`);
    return response;
  }
  // The program's JavaScript, when its script tag could not load it.
  function loadScript(name) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = `${name}?retry=${Date.now()}`;
      script.onload = resolve;
      script.onerror = () => reject(new LoadProblem(`${name}: file not found or network`));
      document.head.append(script);
    });
  }
  // Loaded once and shared by every run: the compiled program; loaded
  // afresh after a failure.
  async function load(again) {
    if (typeof createDiffraction !== 'function') await loadScript('diffraction.js');
    const wasm = await fetchOk('diffraction.wasm', again);
    let module;
    try {
      module = await (WebAssembly.compileStreaming
        ? WebAssembly.compileStreaming(wasm.clone()).catch(async () =>
          WebAssembly.compile(await wasm.arrayBuffer()))
        : WebAssembly.compile(await wasm.arrayBuffer()));
    } catch {
      throw new LoadProblem('diffraction.wasm: the file is damaged');
    }
    return { module };
  }
  // The driver file by the name the program gives, fetched once it is
  // there. Without it the program runs all the same, and ends as it ends
  // natively: the graphics message after the prompts, status 1.
  const driverFiles = new Map();
  function driverFile(name) {
    if (!driverFiles.has(name)) {
      driverFiles.set(name, fetch(name, { credentials: 'same-origin' })
        .then((response) => (response.ok ? response.arrayBuffer() : null))
        .catch(() => null)
        .then((bytes) => {
          if (!bytes) driverFiles.delete(name);
          return bytes && new Uint8Array(bytes);
        }));
    }
    return driverFiles.get(name);
  }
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
  let presets = [];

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
      return kPhases[this.program._diffraction_run_phase()] ?? 'loading';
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

  async function startRun() {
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
    screenArea.focus({ preventScroll: true });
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
      if (!presets.length) loadPresets(run.instance);
      labelCellButtons(run.instance);
      updateBarrierControls();
    } catch (error) {
      loaded = null;
      loadFailed = true;
      if (current === run) showLoadProblem(error);
    }
  }

  // The program's exports are called straight: its run is suspended in a
  // wait meanwhile, and ccall would wait for the run's end. Null when the
  // program has no room for the strings.
  function withStrings(program, strings, call) {
    const pointers = [];
    try {
      for (const text of strings) {
        const size = program.lengthBytesUTF8(text) + 1;
        const pointer = program._malloc(size);
        if (!pointer) return null;
        pointers.push(pointer);
        program.stringToUTF8(text, pointer, size);
      }
      return program.UTF8ToString(call(...pointers));
    } finally {
      pointers.forEach((pointer) => program._free(pointer));
    }
  }

  // The touch row's cell buttons type the program's own two cell keys.
  function labelCellButtons(program) {
    const [open, opaque] = program.UTF8ToString(program._diffraction_cell_keys());
    document.querySelector('#touch-keys [data-cell="open"]').dataset.key = open;
    document.querySelector('#touch-keys [data-cell="opaque"]').dataset.key = opaque;
  }

  function loadPresets(program) {
    const listing = program.UTF8ToString(program._diffraction_presets());
    if (listing.startsWith('!')) return;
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
  }

  function describePreset() {
    const preset = presets.find((p) => p.name === presetMenu.value);
    // A barrier without an open cell shows at no wavelength: it stops.
    const shows = preset?.keys.includes(' ')
      ? `; it shows at wavelength ${kShowingValues.wavelength} and ` +
        `distance ${kShowingValues.distance}` : '';
    $('preset-description').textContent = preset ? `${preset.description}${shows}.` : '';
  }
  presetMenu.addEventListener('change', describePreset);
  $('type-values').textContent = `Type ${kShowingValues.wavelength} ${kShowingValues.distance}`;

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
      return `Nothing typed: the barrier already has cells decided (${Math.min(decided, 400)}` +
        ' of 400), and a barrier is typed only into an empty one; New run starts afresh.';
    }
    if (phase === 'ended') return 'Nothing typed: the run has ended; New run starts another.';
    return 'Nothing typed: the barrier is complete; New run starts a run with a new one.';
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

  // Cell keys as typed, each a character key.
  function typeCellKeys(keys) {
    if (!current) return;
    for (const key of keys) current.push(keyEvent(key, key === ' ' ? 'Space' : ''));
    timing.lastKey = performance.now();
    screenArea.focus({ preventScroll: true });
  }

  function typeText(text) {
    for (const ch of text) current?.push(keyEvent(ch, ''));
    current?.push(keyEvent('Enter', 'Enter'));
    timing.lastKey = performance.now();
  }

  // The browser's own keys: zoom, reload, the address bar, find, print,
  // save, full screen and the developer tools. They decide no cell.
  const kBrowserFunctionKeys = new Set(['F5', 'F6', 'F11', 'F12']);
  const kBrowserCtrlLetters = new Set(['r', 'l', 'f', 'p', 's']);
  const kZoomKeys = new Set(['=', '+', '-', '0']);
  const kZoomCodes = new Set([
    'Equal', 'Minus', 'Digit0', 'NumpadAdd', 'NumpadSubtract', 'Numpad0',
  ]);
  function isBrowserKey(event) {
    if (kBrowserFunctionKeys.has(event.key)) return true;
    const ctrl = event.ctrlKey && !event.altKey && !event.getModifierState('AltGraph');
    if (!ctrl) return false;
    if (kZoomKeys.has(event.key) || kZoomCodes.has(event.code)) return true;
    const letter = /^[a-z]$/i.test(event.key) ? event.key.toLowerCase()
      : /^Key[A-Z]$/.test(event.code) ? event.code.slice(3).toLowerCase() : '';
    if (!kBrowserCtrlLetters.has(letter)) return false;
    // Ctrl+Shift+R reloads too; Ctrl+Shift with the others is the program's.
    return !event.shiftKey || letter === 'r';
  }
  // Alt+Enter has no PC code: it moves the focus out of the simulator.
  function isLeaveKey(event) {
    return event.key === 'Enter' && event.altKey && !event.ctrlKey && !event.shiftKey;
  }

  screenArea.addEventListener('keydown', (event) => {
    // Keys typed in the page's own controls (the barrier text, the menu) stay there.
    if (event.target !== screenArea) return;
    if (event.isComposing || kModifierKeys.has(event.key) || event.metaKey) return;
    if (isBrowserKey(event)) return;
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

  // Buttons hand the focus back, so the next key goes to the simulator.
  function onClick(id, action) {
    $(id).addEventListener('click', () => {
      action();
      if (!$('own-barrier').contains(document.activeElement) || id === 'type-barrier') {
        screenArea.focus({ preventScroll: true });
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
  function typePreset(name) {
    const preset = presets.find((p) => p.name === name);
    if (!preset) return;
    const why = whyNoBarrier();
    if (why) {
      say(why);
      return;
    }
    typeCellKeys(preset.keys);
    say(`${preset.name}: ${kCellCount} cell keys typed.`, false);
  }
  onClick('type-preset', () => typePreset(presetMenu.value));
  onClick('type-values', () => {
    if (!current || current.phase() !== 'prompts' || current.keysTyped > 0) {
      say('Nothing typed: the two numbers go in at the first prompt, before anything else ' +
        'is typed; New run starts afresh.');
      return;
    }
    typeText(`${kShowingValues.wavelength} ${kShowingValues.distance}`);
    say(`Wavelength ${kShowingValues.wavelength} and distance ${kShowingValues.distance} typed.`,
      false);
  });

  // Where in a text its byte number `limit` is, as "line:column".
  function positionOfByte(text, limit) {
    let bytes = 0;
    let line = 1;
    let column = 1;
    for (const ch of text) {
      bytes += new TextEncoder().encode(ch).length;
      if (bytes > limit) break;
      if (ch === '\n') {
        line += 1;
        column = 1;
      } else {
        column += 1;
      }
    }
    return `${line}:${column}`;
  }

  function tooLong(name, size, head) {
    return `${name}:${positionOfByte(head, kLongestBarrierText)}: the text goes on past ` +
      `${kLongestBarrierText} bytes (${size} in all), far longer than a barrier file ` +
      '(20 lines of 20 characters)';
  }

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
    say(`${name}: ${kCellCount} cell keys typed.`, false);
    typeCellKeys(result);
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
})();
