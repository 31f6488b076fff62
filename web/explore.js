// The Explore view: the barrier drawn on a grid, the wavelength and distance
// on sliders, the field as a colour map beside the program's own picture, a
// profile, and the whole setup in the page's address. The sums run in a
// worker (explore-worker.js); the page only draws what comes back.
/* global kExploreColourMaps */
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const kSize = 20;
  const kPoints = 100;
  // The optical axis: the screen point facing the barrier's centre.
  const kAxis = 29.5;

  // A wavelength and distance where each named barrier shows its own
  // pattern (at the prompts' 100 and 50 every barrier gives the same rings).
  const kPresetSetups = {
    'single-slit': ['5', '30'],
    'double-slit': ['4', '25'],
    square: ['5', '30'],
    pinhole: ['2', '20'],
    cross: ['4', '25'],
    grating: ['3', '30'],
    ring: ['4', '25'],
    open: ['5', '30'],
    closed: ['5', '30'],
  };

  // The program's stops in plain words.
  function stopWords(status, report) {
    if (status === 106) {
      return report.endsWith('0001:0001.') ? 'the wavelength is not a number the program reads'
        : 'the distance is not a number the program reads';
    }
    if (status === 200) {
      return report.endsWith('0005:0002.') ? 'no cell is open' : 'the wavelength is 0';
    }
    if (status === 205) return 'the numbers overflow';
    return 'the program stops';
  }

  const view = $('explore-view');
  const runView = $('run-view');
  const grid = $('barrier-grid');
  const mapCanvas = $('explore-map');
  const pictureCanvas = $('explore-picture');
  const profileCanvas = $('explore-profile');

  // The setup: the barrier as 400 cells in the editor's order (column by
  // column, each from the top), true where open.
  const setup = {
    cells: new Array(kSize * kSize).fill(false),
    wavelength: '4',
    distance: '25',
    model: 'instant',
    colormap: 'viridis',
    contrast: 'share',
    profile: { line: 'row', index: 30 },
  };
  let presets = [];
  const undoStack = [];
  let palette = null;
  let shown = null;  // the last answer drawn
  let focusedCell = 0;
  const workerTimes = [];  // how long the worker took for the last answers, ms

  const cellIndex = (column, row) => (column - 1) * kSize + (row - 1);
  const cellKeys = () => setup.cells.map((open) => (open ? ' ' : '#')).join('');

  // --- The address -------------------------------------------------------

  // 20 rows of 5 hexadecimal digits, the top bit column 1, 1 for open.
  function barrierHex() {
    let text = '';
    for (let row = 1; row <= kSize; ++row) {
      let bits = 0;
      for (let column = 1; column <= kSize; ++column) {
        bits = bits * 2 + (setup.cells[cellIndex(column, row)] ? 1 : 0);
      }
      text += bits.toString(16).padStart(5, '0');
    }
    return text;
  }

  function cellsFromHex(text) {
    if (!/^[0-9a-fA-F]{100}$/.test(text)) return null;
    const cells = new Array(kSize * kSize).fill(false);
    for (let row = 1; row <= kSize; ++row) {
      const bits = parseInt(text.slice(5 * (row - 1), 5 * row), 16);
      for (let column = 1; column <= kSize; ++column) {
        cells[cellIndex(column, row)] = ((bits >> (kSize - column)) & 1) === 1;
      }
    }
    return cells;
  }

  function presetOfCells() {
    const keys = cellKeys();
    return presets.find((preset) => preset.keys === keys) ?? null;
  }

  function addressOfSetup(viewName) {
    const parameters = new URLSearchParams();
    parameters.set('view', viewName);
    if (viewName === 'explore') {
      parameters.set('wavelength', setup.wavelength);
      parameters.set('distance', setup.distance);
      parameters.set('model', setup.model);
      const preset = presetOfCells();
      if (preset) parameters.set('preset', preset.name);
      else parameters.set('barrier', barrierHex());
      parameters.set('colours', setup.colormap);
      parameters.set('contrast', setup.contrast);
      parameters.set('profile', `${setup.profile.line}-${setup.profile.index}`);
    }
    return `${location.pathname}?${parameters}`;
  }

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

  function takeAddress(parameters) {
    const text = (name) => parameters.get(name);
    if (text('wavelength') !== null) setup.wavelength = text('wavelength');
    if (text('distance') !== null) setup.distance = text('distance');
    if (['instant', 'intensity'].includes(text('model'))) setup.model = text('model');
    if (kExploreColourMaps[text('colours')]) setup.colormap = text('colours');
    if (['share', 'auto', 'sqrt', 'log'].includes(text('contrast'))) setup.contrast = text('contrast');
    const profile = /^(row|column)-(\d+)$/.exec(text('profile') ?? '');
    if (profile && Number(profile[2]) >= 1 && Number(profile[2]) <= kPoints) {
      setup.profile = { line: profile[1], index: Number(profile[2]) };
    }
    const fromHex = text('barrier') !== null ? cellsFromHex(text('barrier')) : null;
    const preset = presets.find((p) => p.name === text('preset'));
    if (fromHex) {
      setup.cells = fromHex;
    } else if (preset) {
      setup.cells = [...preset.keys].map((key) => key === ' ');
      if (text('wavelength') === null && text('distance') === null) {
        [setup.wavelength, setup.distance] = kPresetSetups[preset.name] ?? ['4', '25'];
      }
    }
  }

  // --- The worker --------------------------------------------------------

  const worker = new Worker('explore-worker.js');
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
      presets = answer.presets;
      $('explore-regime-rule').textContent = answer.regimeRule;
      readyResolve();
    } else if (answer.kind === 'failed') {
      $('explore-stop').hidden = false;
      $('explore-stop').textContent = `The Explore view could not start: ${answer.message}`;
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

  // --- The barrier grid --------------------------------------------------

  const cellButtons = [];
  function buildGrid() {
    for (let row = 1; row <= kSize; ++row) {
      const line = document.createElement('div');
      line.setAttribute('role', 'row');
      for (let column = 1; column <= kSize; ++column) {
        const holder = document.createElement('div');
        holder.setAttribute('role', 'gridcell');
        const button = document.createElement('button');
        button.type = 'button';
        button.className = 'cell';
        button.tabIndex = -1;
        button.setAttribute('aria-label', `column ${column} row ${row}`);
        button.dataset.index = String(cellIndex(column, row));
        holder.append(button);
        line.append(holder);
        cellButtons[cellIndex(column, row)] = button;
      }
      grid.append(line);
    }
  }

  function showCells() {
    setup.cells.forEach((open, index) => {
      cellButtons[index].setAttribute('aria-pressed', open ? 'true' : 'false');
    });
    cellButtons.forEach((button, index) => {
      button.tabIndex = index === focusedCell ? 0 : -1;
    });
    $('barrier-undo').disabled = undoStack.length === 0;
    const preset = presetOfCells();
    $('explore-preset').value = preset ? preset.name : '';
    $('explore-preset-note').textContent = preset ? preset.description
      : 'Your own barrier.';
  }

  function remember() {
    undoStack.push([...setup.cells]);
    if (undoStack.length > 200) undoStack.shift();
  }

  function changeCells(change, since) {
    remember();
    change();
    showCells();
    update(since);
  }

  // A drag sets every cell it crosses to what its first cell became.
  let dragValue = null;
  grid.addEventListener('pointerdown', (event) => {
    const button = event.target.closest('button.cell');
    if (!button || event.button !== 0) return;
    event.preventDefault();
    const index = Number(button.dataset.index);
    dragValue = !setup.cells[index];
    focusedCell = index;
    grid.setPointerCapture?.(event.pointerId);
    changeCells(() => {
      setup.cells[index] = dragValue;
    }, event.timeStamp);
    button.focus();
  });
  grid.addEventListener('pointermove', (event) => {
    if (dragValue === null) return;
    const under = document.elementFromPoint(event.clientX, event.clientY);
    const button = under?.closest?.('button.cell');
    if (!button) return;
    const index = Number(button.dataset.index);
    if (setup.cells[index] === dragValue) return;
    setup.cells[index] = dragValue;
    showCells();
    update(event.timeStamp);
  });
  const endDrag = () => {
    dragValue = null;
  };
  grid.addEventListener('pointerup', endDrag);
  grid.addEventListener('pointercancel', endDrag);
  // A click without a pointer (the keyboard's Enter on a cell, assistive
  // technology) toggles the cell.
  grid.addEventListener('click', (event) => {
    const button = event.target.closest('button.cell');
    if (!button || event.detail !== 0) return;
    const index = Number(button.dataset.index);
    focusedCell = index;
    changeCells(() => {
      setup.cells[index] = !setup.cells[index];
    }, event.timeStamp);
  });
  grid.addEventListener('keydown', (event) => {
    const button = event.target.closest('button.cell');
    if (!button) return;
    const index = Number(button.dataset.index);
    let column = Math.floor(index / kSize) + 1;
    let row = (index % kSize) + 1;
    const moves = {
      ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1],
    };
    if (moves[event.key]) {
      column = Math.min(kSize, Math.max(1, column + moves[event.key][0]));
      row = Math.min(kSize, Math.max(1, row + moves[event.key][1]));
    } else if (event.key === 'Home') {
      column = 1;
    } else if (event.key === 'End') {
      column = kSize;
    } else if (event.key === ' ') {
      event.preventDefault();
      changeCells(() => {
        setup.cells[index] = !setup.cells[index];
      }, event.timeStamp);
      return;
    } else {
      return;
    }
    event.preventDefault();
    focusedCell = cellIndex(column, row);
    showCells();
    cellButtons[focusedCell].focus();
  });

  // Space toggles on its key press alone, not again when a button's key
  // release would click it.
  grid.addEventListener('keyup', (event) => {
    if (event.key === ' ') event.preventDefault();
  });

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
      const [wavelength, distance] = kPresetSetups[preset.name] ?? [];
      option.textContent = wavelength ? `${preset.name} (λ ${wavelength}, D ${distance})` : preset.name;
      menu.append(option);
    }
  }
  $('explore-preset').addEventListener('change', (event) => {
    const preset = presets.find((p) => p.name === event.target.value);
    if (!preset) return;
    remember();
    setup.cells = [...preset.keys].map((key) => key === ' ');
    [setup.wavelength, setup.distance] = kPresetSetups[preset.name] ?? [setup.wavelength, setup.distance];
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

  // --- Drawing -----------------------------------------------------------

  // Where a value lies on the colour map, 0 to 1, as the figures place it.
  function scaleOf(field, openCells) {
    let low = Infinity;
    let high = -Infinity;
    for (const value of field) {
      if (value < low) low = value;
      if (value > high) high = value;
    }
    const clamp = (t) => Math.min(1, Math.max(0, t));
    switch (setup.contrast) {
      case 'auto':
        return (value) => (high > low ? clamp((value - low) / (high - low)) : 0);
      case 'sqrt': {
        const bottom = Math.sqrt(Math.max(low, 0));
        const top = Math.sqrt(Math.max(high, 0));
        return (value) => (top > bottom
          ? clamp((Math.sqrt(Math.max(value, 0)) - bottom) / (top - bottom)) : 0);
      }
      case 'log': {
        const floor = 1e-6 * high;
        return (value) => (high > 0
          ? clamp(Math.log10(Math.max(value, floor) / floor) / 6) : 0);
      }
      default:
        return (value) => (openCells > 0 ? clamp(value / (openCells * openCells)) : 0);
    }
  }

  function colourIndex(t) {
    if (!(t > 0)) return 0;
    if (t >= 1) return 255;
    return Math.round(t * 255);
  }

  // Point (i, j) at column i from the left and row j from the top.
  function drawMap(answer) {
    const context = mapCanvas.getContext('2d');
    const image = new ImageData(kPoints, kPoints);
    const table = kExploreColourMaps[setup.colormap];
    const place = scaleOf(answer.field, answer.openCells);
    for (let i = 1; i <= kPoints; ++i) {
      for (let j = 1; j <= kPoints; ++j) {
        const entry = 3 * colourIndex(place(answer.field[(i - 1) * kPoints + (j - 1)]));
        const at = 4 * ((j - 1) * kPoints + (i - 1));
        image.data[at] = table[entry];
        image.data[at + 1] = table[entry + 1];
        image.data[at + 2] = table[entry + 2];
        image.data[at + 3] = 255;
      }
    }
    const scale = mapCanvas.width / kPoints;
    const small = new OffscreenCanvas(kPoints, kPoints);
    small.getContext('2d').putImageData(image, 0, 0);
    context.imageSmoothingEnabled = false;
    context.drawImage(small, 0, 0, mapCanvas.width, mapCanvas.height);
    // The optical axis, and the profile's line.
    const axis = (kAxis - 0.5) * scale;
    context.strokeStyle = 'rgba(255, 255, 255, 0.85)';
    context.lineWidth = 1.5;
    context.beginPath();
    context.moveTo(axis - 9, axis);
    context.lineTo(axis + 9, axis);
    context.moveTo(axis, axis - 9);
    context.lineTo(axis, axis + 9);
    context.stroke();
    const middle = (setup.profile.index - 0.5) * scale;
    context.setLineDash([6, 4]);
    context.strokeStyle = 'rgba(255, 120, 90, 0.9)';
    context.beginPath();
    if (setup.profile.line === 'row') {
      context.moveTo(0, middle);
      context.lineTo(mapCanvas.width, middle);
    } else {
      context.moveTo(middle, 0);
      context.lineTo(middle, mapCanvas.height);
    }
    context.stroke();
    context.setLineDash([]);
  }

  // The colour scale under the map: what its two ends stand for.
  let barColours = null;  // the strip of the colour map last drawn
  function drawColourBar(answer) {
    const bar = $('explore-colour-bar');
    const context = bar.getContext('2d');
    const table = kExploreColourMaps[setup.colormap];
    context.fillStyle = '#16181c';
    context.fillRect(0, 0, bar.width, bar.height);
    if (barColours?.map !== setup.colormap) {
      const strip = new ImageData(bar.width, 14);
      for (let x = 0; x < bar.width; ++x) {
        const entry = 3 * colourIndex(x / (bar.width - 1));
        for (let y = 0; y < 14; ++y) {
          strip.data.set([table[entry], table[entry + 1], table[entry + 2], 255], 4 * (y * bar.width + x));
        }
      }
      barColours = { map: setup.colormap, strip };
    }
    context.putImageData(barColours.strip, 0, 0);
    let low = Infinity;
    let high = -Infinity;
    for (const value of answer.field) {
      low = Math.min(low, value);
      high = Math.max(high, value);
    }
    const most = answer.openCells * answer.openCells;
    const ends = {
      share: ['0', `100 % of n² = ${most}`],
      auto: [formatNumber(low), formatNumber(high)],
      sqrt: [formatNumber(low), `${formatNumber(high)}, square-root scale`],
      log: [formatNumber(1e-6 * high), `${formatNumber(high)}, log scale`],
    }[setup.contrast];
    context.fillStyle = '#d8dbe2';
    context.font = '12px system-ui, sans-serif';
    context.textAlign = 'left';
    context.fillText(ends[0], 0, 30);
    context.textAlign = 'right';
    context.fillText(ends[1], bar.width, 30);
    context.textAlign = 'start';
    bar.setAttribute('aria-label', `The colour scale: from ${ends[0]} to ${ends[1]}`);
  }

  function drawPicture(answer) {
    const image = new ImageData(200, 200);
    for (let k = 0; k < 200 * 200; ++k) {
      const colour = 3 * answer.picture[k];
      image.data[4 * k] = palette[colour];
      image.data[4 * k + 1] = palette[colour + 1];
      image.data[4 * k + 2] = palette[colour + 2];
      image.data[4 * k + 3] = 255;
    }
    pictureCanvas.getContext('2d').putImageData(image, 0, 0);
  }

  function profileValues(answer) {
    const values = [];
    for (let k = 1; k <= kPoints; ++k) {
      const [i, j] = setup.profile.line === 'row' ? [k, setup.profile.index] : [setup.profile.index, k];
      values.push(answer.field[(i - 1) * kPoints + (j - 1)]);
    }
    return values;
  }

  // The values along the line in percent of n², the largest possible.
  function drawProfile(answer) {
    const context = profileCanvas.getContext('2d');
    const { width, height } = profileCanvas;
    const left = 48;
    const bottom = height - 28;
    const top = 12;
    const right = width - 12;
    context.fillStyle = '#111317';
    context.fillRect(0, 0, width, height);
    const most = answer.openCells * answer.openCells;
    const percents = profileValues(answer).map((value) => (100 * value) / most);
    const ceiling = Math.max(100, ...percents.filter(Number.isFinite));
    const x = (k) => left + ((k - 1) / (kPoints - 1)) * (right - left);
    const y = (percent) => bottom - (percent / ceiling) * (bottom - top);
    context.strokeStyle = '#3a3f4a';
    context.fillStyle = '#b4bac6';
    context.font = '12px system-ui, sans-serif';
    context.lineWidth = 1;
    for (let percent = 0; percent <= ceiling; percent += 25) {
      context.beginPath();
      context.moveTo(left, y(percent));
      context.lineTo(right, y(percent));
      context.stroke();
      context.fillText(`${percent} %`, 6, y(percent) + 4);
    }
    context.textAlign = 'center';
    for (const k of [1, 25, 50, 75, 100]) context.fillText(String(k), x(k), height - 10);
    context.textAlign = 'start';
    // The optical axis.
    context.strokeStyle = '#8d93a0';
    context.setLineDash([4, 4]);
    context.beginPath();
    context.moveTo(x(kAxis), top);
    context.lineTo(x(kAxis), bottom);
    context.stroke();
    context.setLineDash([]);
    context.strokeStyle = '#6fd08c';
    context.lineWidth = 2;
    context.beginPath();
    percents.forEach((percent, k) => {
      if (k === 0) context.moveTo(x(k + 1), y(percent));
      else context.lineTo(x(k + 1), y(percent));
    });
    context.stroke();
    const line = setup.profile.line === 'row' ? `row j = ${setup.profile.index}, i from 1 to 100`
      : `column i = ${setup.profile.index}, j from 1 to 100`;
    $('explore-profile-caption').textContent = `The ${setup.model === 'instant' ? 'instant field'
      : 'intensity'} along ${line}, in percent of n² = ${most}; the dashed line is the optical axis.`;
  }

  function formatNumber(value) {
    if (!Number.isFinite(value)) return '∞';
    if (value >= 1e5 || value < 1e-3) return value.toExponential(2);
    return value.toPrecision(3);
  }

  // What the map, the picture and the profile show, for screen readers.
  function describeCanvases(answer) {
    let best = 0;
    for (let k = 1; k < answer.field.length; ++k) if (answer.field[k] > answer.field[best]) best = k;
    const i = Math.floor(best / kPoints) + 1;
    const j = (best % kPoints) + 1;
    const percent = (100 * answer.field[best]) / (answer.openCells * answer.openCells);
    const quantity = setup.model === 'instant' ? 'instant field' : 'intensity';
    mapCanvas.setAttribute('aria-label', `The ${quantity} as colours, ${setup.colormap}: ` +
      `largest ${percent.toFixed(1)} % of n² at column i ${i}, row j ${j}`);
    pictureCanvas.setAttribute('aria-label', `The program's picture of the same setup in seven ` +
      `grey levels, ${answer.openCells} open cells`);
    const values = profileValues(answer);
    const top = values.indexOf(Math.max(...values)) + 1;
    profileCanvas.setAttribute('aria-label', `The profile along ${setup.profile.line} ` +
      `${setup.profile.index}: largest at ${setup.profile.line === 'row' ? 'i' : 'j'} ${top}`);
  }

  function draw(answer) {
    shown = answer;
    const stop = $('explore-stop');
    if (answer.status !== 0) {
      stop.hidden = false;
      stop.textContent = `The program stops here: ${stopWords(answer.status, answer.report)} ` +
        `(${answer.report})`;
      $('explore-summary').textContent = '';
      for (const canvas of [mapCanvas, pictureCanvas, $('explore-colour-bar')]) {
        const context = canvas.getContext('2d');
        context.fillStyle = '#000';
        context.fillRect(0, 0, canvas.width, canvas.height);
      }
      profileCanvas.getContext('2d').clearRect(0, 0, profileCanvas.width, profileCanvas.height);
      for (const id of ['explore-csv', 'explore-save']) $(id).disabled = true;
      return;
    }
    stop.hidden = true;
    for (const id of ['explore-csv', 'explore-save']) $(id).disabled = false;
    drawMap(answer);
    drawColourBar(answer);
    drawPicture(answer);
    drawProfile(answer);
    describeCanvases(answer);
    $('explore-summary').textContent = `${answer.openCells} open cells; Fresnel number ` +
      `${formatNumber(answer.fresnel)}: the ${answer.regime} regime.`;
  }

  mapCanvas.addEventListener('click', (event) => {
    const box = mapCanvas.getBoundingClientRect();
    const i = Math.min(kPoints, Math.max(1, Math.floor(((event.clientX - box.left) / box.width) * kPoints) + 1));
    const j = Math.min(kPoints, Math.max(1, Math.floor(((event.clientY - box.top) / box.height) * kPoints) + 1));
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
    const gap = 16;
    const width = mapCanvas.width + gap + pictureCanvas.width + 2 * gap;
    const height = 40 + mapCanvas.height + gap + profileCanvas.height + gap;
    const figure = document.createElement('canvas');
    figure.width = Math.max(width, profileCanvas.width + 2 * gap);
    figure.height = height;
    const context = figure.getContext('2d');
    context.fillStyle = '#16181c';
    context.fillRect(0, 0, figure.width, figure.height);
    context.fillStyle = '#d8dbe2';
    context.font = '15px system-ui, sans-serif';
    context.fillText(`λ ${setup.wavelength}, D ${setup.distance}, ${setup.model} model, ` +
      $('explore-summary').textContent, gap, 26);
    context.drawImage(mapCanvas, gap, 40);
    context.drawImage(pictureCanvas, 2 * gap + mapCanvas.width, 40);
    context.drawImage(profileCanvas, gap, 40 + mapCanvas.height + gap);
    figure.toBlob((blob) => download(blob, `${setupName()}.png`), 'image/png');
  });

  // A run of the program with this setup typed in: the numbers, then the
  // 400 cell keys.
  $('explore-open-run').addEventListener('click', async () => {
    const run = window.diffractionPage;
    if (!run) return;
    showView('run');
    await run.startRun();
    const deadline = performance.now() + 10000;
    while (run.timing.firstPrompt === null && performance.now() < deadline) {
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    for (const character of `${setup.wavelength} ${setup.distance}`) run.pressKey(character, '');
    run.pressKey('Enter', 'Enter');
    run.typeCellKeys(cellKeys());
  });

  // --- The views ---------------------------------------------------------

  function showView(name) {
    const explore = name === 'explore';
    view.hidden = !explore;
    if (runView) runView.hidden = explore;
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

  buildGrid();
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
    setup.cells = [...(presets.find((p) => p.name === 'double-slit')?.keys ?? '')].map((k) => k === ' ');
    takeAddress(parameters);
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
    barrierRows: () => Array.from({ length: kSize }, (_, row) => Array.from({ length: kSize },
      (__, column) => (setup.cells[cellIndex(column + 1, row + 1)] ? '.' : '#')).join('')),
    shownStatus: () => shown?.status ?? null,
    // How long the worker took for its last answers, in milliseconds.
    workerTimes: () => [...workerTimes],
  };
})();
