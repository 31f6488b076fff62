// The Explore view's pictures, drawn from the worker's answer: both models
// as colour maps on axes in cells from the optical axis, their shared colour
// scale, the program's own picture, the profile with its angle axis and the
// far fields, and the side view; each with a text alternative. Canvases are
// drawn at the size they are shown, in device pixels, so their text stays
// readable at every width.
import { kColourMaps } from './explore-colours.js';
import { kAxis, kPoints, kSize } from './explore-setup.js';
import { kContrastNames } from './page-facts.js';

// A number for a label: three significant digits, large and small ones in
// powers of ten.
export function formatNumber(value) {
  if (!Number.isFinite(value)) return '∞';
  if (value === 0) return '0';
  if (Math.abs(value) >= 1e5 || Math.abs(value) < 1e-3) return value.toExponential(2);
  return String(Number(value.toPrecision(3)));
}

// Screen point k's place from the optical axis, in cells (the axis lies
// between points 29 and 30).
export const fromAxis = (k) => k - kAxis;

// Margins of the plots, in CSS pixels: room for the ticks and their labels.
const kMargin = { left: 38, right: 10, top: 10, bottom: 34 };
const kFont = '12px system-ui, sans-serif';
const kInk = '#d8dbe2';
const kDimInk = '#b4bac6';
const kPanel = '#16181c';
// Far-field curves on the profile, and their dashes.
export const kFarFieldStyles = {
  fraunhofer: { colour: '#ffb454', dash: [7, 4], words: 'the far field of the cells as points' },
  'fraunhofer-squares': { colour: '#8ab4ff', dash: [2, 3],
    words: 'the far field of the cells as lit squares' },
};

// Sizes a canvas to `cssWidth` by `cssHeight` CSS pixels in device pixels;
// returns its context, scaled so that drawing is in CSS pixels.
function fit(canvas, cssWidth, cssHeight) {
  const ratio = Math.max(1, Math.min(3, window.devicePixelRatio || 1));
  const width = Math.max(1, Math.round(cssWidth * ratio));
  const height = Math.max(1, Math.round(cssHeight * ratio));
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  if (canvas.style.height !== `${cssHeight}px`) canvas.style.height = `${cssHeight}px`;
  const context = canvas.getContext('2d');
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  return context;
}

// The widths of the canvases being drawn, read once before any of them is
// resized: reading a width after a canvas changed size would lay the page
// out again, once for every canvas. Null between drawings.
let measured = null;

// Runs `draw` with the widths of `canvases` read first.
function withWidths(canvases, draw) {
  measured = new Map(canvases.map((canvas) => [canvas, canvas.clientWidth]));
  try {
    draw();
  } finally {
    measured = null;
  }
}

// The width a canvas is laid out at (its box), at least `least`.
const widthOf = (canvas, least = 120) => Math.max(least,
  Math.floor(measured?.get(canvas) ?? canvas.clientWidth));

// Round ticks between low and high, about `count` of them.
function ticks(low, high, count) {
  const raw = (high - low) / count;
  const power = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].map((f) => f * power).find((s) => s >= raw) ?? 10 * power;
  const values = [];
  for (let v = Math.ceil(low / step) * step; v <= high + 1e-9; v += step) {
    values.push(Math.abs(v) < 1e-9 ? 0 : Number(v.toPrecision(6)));
  }
  return values;
}

function colourIndex(t) {
  if (!(t > 0)) return 0;
  if (t >= 1) return 255;
  return Math.round(t * 255);
}

// A 100 by 100 (or 100 by depths) field as an image, point (i, k) at
// column i from the left and row k from the top.
function fieldImage(values, rows, place, table) {
  const image = new ImageData(kPoints, rows);
  const pixels = image.data;
  // Row by row, so that the pixels are written in the order they lie.
  for (let k = 0; k < rows; ++k) {
    for (let i = 0; i < kPoints; ++i) {
      const value = rows === kPoints ? values[i * kPoints + k] : values[k * kPoints + i];
      const entry = 3 * colourIndex(place(value));
      const at = 4 * (k * kPoints + i);
      pixels[at] = table[entry];
      pixels[at + 1] = table[entry + 1];
      pixels[at + 2] = table[entry + 2];
      pixels[at + 3] = 255;
    }
  }
  const small = new OffscreenCanvas(kPoints, rows);
  small.getContext('2d').putImageData(image, 0, 0);
  return small;
}

// The plot area of a map canvas, in CSS pixels.
function mapBox(canvas) {
  const side = widthOf(canvas) - kMargin.left - kMargin.right;
  return { left: kMargin.left, top: kMargin.top, side };
}

// An axis in cells from the optical axis along the bottom (x, point i)
// and the left (y, point j, downwards) of a square plot.
function drawAxes(context, box) {
  const at = (cells) => ((cells + kAxis - 0.5) / kPoints) * box.side;
  context.strokeStyle = kDimInk;
  context.fillStyle = kDimInk;
  context.font = kFont;
  context.lineWidth = 1;
  for (const value of ticks(fromAxis(0.5), fromAxis(kPoints + 0.5), 5)) {
    const x = box.left + at(value);
    const y = box.top + at(value);
    context.beginPath();
    context.moveTo(x, box.top + box.side);
    context.lineTo(x, box.top + box.side + 4);
    context.moveTo(box.left - 4, y);
    context.lineTo(box.left, y);
    context.stroke();
    context.textAlign = 'center';
    context.fillText(String(value), x, box.top + box.side + 16);
    context.textAlign = 'right';
    context.fillText(String(value), box.left - 6, y + 4);
  }
  context.textAlign = 'center';
  context.fillText('x, cells from the axis', box.left + box.side / 2, box.top + box.side + 31);
  context.textAlign = 'start';
}

// A pattern alone on its axes, its colour map's entries placed by the
// worker, the optical axis marked: the puzzle's maps.
export function drawPattern(canvas, entries, table) {
  const box = mapBox(canvas);
  const height = box.side + kMargin.top + kMargin.bottom;
  const context = fit(canvas, widthOf(canvas), height);
  context.fillStyle = kPanel;
  context.fillRect(0, 0, widthOf(canvas), height);
  context.imageSmoothingEnabled = false;
  context.drawImage(fieldImage(entries, kPoints, (entry) => entry / 255, table), box.left,
    box.top, box.side, box.side);
  drawAxes(context, box);
}

// Draws on the page's canvases for `setup` (read at each call); `palette`
// gives the program's 16 colours as red, green and blue bytes.
export function createDrawing(setup, palette) {
  const $ = (id) => document.getElementById(id);
  const maps = { instant: $('explore-instant-map'), intensity: $('explore-intensity-map') };
  const pictureCanvas = $('explore-picture');
  const profileCanvas = $('explore-profile');
  const sideCanvas = $('explore-side');
  const colourBar = $('explore-colour-bar');
  const plots = [maps.instant, maps.intensity, colourBar, profileCanvas, sideCanvas];

  // The colours the worker placed, as the figures place values, for the
  // contrast shown: each map's entries and the colour bar both share.
  function coloursOf(colours) {
    const contrast = Math.max(0, kContrastNames.indexOf(setup.contrast));
    return { instant: colours.instant[contrast], intensity: colours.intensity[contrast],
      bar: colours.bars[contrast] };
  }

  function drawMap(canvas, entries) {
    const box = mapBox(canvas);
    const context = fit(canvas, widthOf(canvas), box.side + kMargin.top + kMargin.bottom);
    context.fillStyle = kPanel;
    context.fillRect(0, 0, widthOf(canvas), box.side + kMargin.top + kMargin.bottom);
    context.imageSmoothingEnabled = false;
    context.drawImage(fieldImage(entries, kPoints, (entry) => entry / 255,
      kColourMaps[setup.colormap]), box.left, box.top, box.side, box.side);
    const cell = box.side / kPoints;
    // The optical axis, and the profile's line.
    const axis = box.left + (kAxis - 0.5) * cell;
    const axisY = box.top + (kAxis - 0.5) * cell;
    context.strokeStyle = 'rgba(255, 255, 255, 0.85)';
    context.lineWidth = 1.5;
    context.beginPath();
    context.moveTo(axis - 8, axisY);
    context.lineTo(axis + 8, axisY);
    context.moveTo(axis, axisY - 8);
    context.lineTo(axis, axisY + 8);
    context.stroke();
    const middle = (setup.profile.index - 0.5) * cell;
    context.setLineDash([6, 4]);
    context.strokeStyle = 'rgba(255, 120, 90, 0.9)';
    context.beginPath();
    if (setup.profile.line === 'row') {
      context.moveTo(box.left, box.top + middle);
      context.lineTo(box.left + box.side, box.top + middle);
    } else {
      context.moveTo(box.left + middle, box.top);
      context.lineTo(box.left + middle, box.top + box.side);
    }
    context.stroke();
    context.setLineDash([]);
    drawAxes(context, box);
  }

  // The colour scale under the maps: its colours, and the figures' ticks and
  // caption for the contrast shown.
  function drawColourBar(bar) {
    const width = widthOf(colourBar);
    const context = fit(colourBar, width, 48);
    const table = kColourMaps[setup.colormap];
    context.fillStyle = kPanel;
    context.fillRect(0, 0, width, 48);
    const strip = new ImageData(256, 1);
    for (let x = 0; x < 256; ++x) {
      strip.data.set([table[3 * x], table[3 * x + 1], table[3 * x + 2], 255], 4 * x);
    }
    const small = new OffscreenCanvas(256, 1);
    small.getContext('2d').putImageData(strip, 0, 0);
    context.imageSmoothingEnabled = false;
    const length = width - kMargin.left - kMargin.right;
    context.drawImage(small, kMargin.left, 0, length, 14);
    context.fillStyle = kInk;
    context.font = kFont;
    for (const tick of bar.ticks) {
      const x = kMargin.left + tick.position * length;
      context.textAlign = tick.position < 0.05 ? 'left' : tick.position > 0.95 ? 'right' : 'center';
      context.fillText(tick.label, x, 28);
    }
    context.textAlign = 'center';
    context.fillText(bar.caption, kMargin.left + length / 2, 44);
    context.textAlign = 'start';
    colourBar.setAttribute('aria-label', `The colour scale of both maps, ${setup.colormap}, in ` +
      `${bar.caption}: ${bar.ticks.map((tick) => tick.label).join(', ')}`);
  }

  function drawPicture(answer) {
    const image = new ImageData(200, 200);
    const colours = palette();
    for (let k = 0; k < 200 * 200; ++k) {
      const colour = 3 * answer.picture[k];
      image.data[4 * k] = colours[colour];
      image.data[4 * k + 1] = colours[colour + 1];
      image.data[4 * k + 2] = colours[colour + 2];
      image.data[4 * k + 3] = 255;
    }
    pictureCanvas.getContext('2d').putImageData(image, 0, 0);
  }

  // The values of a field along the profile's line, from point 1 to 100.
  function along(values) {
    const line = [];
    for (let k = 1; k <= kPoints; ++k) {
      const [i, j] = setup.profile.line === 'row' ? [k, setup.profile.index]
        : [setup.profile.index, k];
      line.push(values[(i - 1) * kPoints + (j - 1)]);
    }
    return line;
  }

  // The shown model's values along the line in percent of n², the largest
  // possible, against the place in cells from the optical axis (below) and
  // the angle seen from the barrier (above); the far fields beside them.
  function drawProfile(answer, instant) {
    const width = widthOf(profileCanvas, 200);
    const height = 230;
    const context = fit(profileCanvas, width, height);
    const left = 48;
    const bottom = height - 34;
    const top = 30;
    const right = width - 12;
    context.fillStyle = '#111317';
    context.fillRect(0, 0, width, height);
    const most = answer.openCells * answer.openCells;
    const model = setup.model === 'instant' ? instant : answer.intensity;
    const percents = along(model).map((value) => (100 * value) / most);
    const curves = setup.model === 'intensity' ? setup.farFields
      .filter((name) => answer.farFields?.[name])
      .map((name) => ({ name, percents: [...answer.farFields[name]].map((v) => (100 * v) / most) }))
      : [];
    const ceiling = Math.max(100, ...percents.filter(Number.isFinite),
      ...curves.flatMap((curve) => curve.percents.filter(Number.isFinite)));
    const xOf = (k) => left + ((k - 1) / (kPoints - 1)) * (right - left);
    const xAt = (cells) => xOf(cells + kAxis);
    const y = (percent) => bottom - (percent / ceiling) * (bottom - top);
    context.strokeStyle = '#3a3f4a';
    context.fillStyle = kDimInk;
    context.font = kFont;
    context.lineWidth = 1;
    for (let percent = 0; percent <= ceiling; percent += 25) {
      context.beginPath();
      context.moveTo(left, y(percent));
      context.lineTo(right, y(percent));
      context.stroke();
      context.textAlign = 'right';
      context.fillText(`${percent} %`, left - 6, y(percent) + 4);
    }
    context.textAlign = 'center';
    const letter = setup.profile.line === 'row' ? 'x' : 'y';
    for (const value of ticks(fromAxis(1), fromAxis(kPoints), 6)) {
      context.fillText(String(value), xAt(value), bottom + 15);
    }
    context.fillText(`${letter}, cells from the optical axis`, (left + right) / 2, bottom + 29);
    // The angle from the barrier's centre, tan theta = x / D, on top.
    const distance = Number(setup.distance);
    if (distance > 0) {
      const widest = Math.atan(Math.max(Math.abs(fromAxis(1)), fromAxis(kPoints)) / distance);
      const degrees = ticks(-widest * 57.29, widest * 57.29, 8)
        .filter((d) => Math.abs(d) < 89.5 && distance * Math.tan(d / 57.2958) >= fromAxis(1)
          && distance * Math.tan(d / 57.2958) <= fromAxis(kPoints));
      context.strokeStyle = '#3a3f4a';
      for (const d of degrees) {
        const x = xAt(distance * Math.tan(d / 57.2958));
        context.beginPath();
        context.moveTo(x, top - 4);
        context.lineTo(x, top);
        context.stroke();
        context.fillText(`${d}°`, x, top - 8);
      }
      context.textAlign = 'right';
      context.fillText('θ', left - 6, top - 8);
    }
    context.textAlign = 'start';
    // The optical axis.
    context.strokeStyle = '#8d93a0';
    context.setLineDash([4, 4]);
    context.beginPath();
    context.moveTo(xAt(0), top);
    context.lineTo(xAt(0), bottom);
    context.stroke();
    context.setLineDash([]);
    const stroke = (values, colour, lineWidth, dash = []) => {
      context.strokeStyle = colour;
      context.lineWidth = lineWidth;
      context.setLineDash(dash);
      context.beginPath();
      values.forEach((percent, k) => {
        if (k === 0) context.moveTo(xOf(k + 1), y(percent));
        else context.lineTo(xOf(k + 1), y(percent));
      });
      context.stroke();
      context.setLineDash([]);
    };
    // The slits' orders d sin theta = m lambda (solid, labelled m) and the
    // single slit's minima w sin theta = m lambda (dotted), where this line
    // crosses their fringes.
    const inside = (cells) => cells >= fromAxis(1) && cells <= fromAxis(kPoints);
    const orders = answer.orders ?? [];
    context.font = kFont;
    context.textAlign = 'center';
    orders.forEach((cells, k) => {
      if (!inside(cells)) return;
      context.strokeStyle = '#e6e07a';
      context.lineWidth = 1;
      context.beginPath();
      context.moveTo(xAt(cells), top);
      context.lineTo(xAt(cells), bottom);
      context.stroke();
      context.fillStyle = '#e6e07a';
      context.fillText(`m ${k - (orders.length - 1) / 2}`, xAt(cells), top + 12);
    });
    context.setLineDash([2, 3]);
    context.strokeStyle = '#c58cf0';
    for (const cells of (answer.minima ?? []).filter(inside)) {
      context.beginPath();
      context.moveTo(xAt(cells), top);
      context.lineTo(xAt(cells), bottom);
      context.stroke();
    }
    context.setLineDash([]);
    context.textAlign = 'start';
    stroke(percents, '#6fd08c', 2);
    for (const curve of curves) {
      const style = kFarFieldStyles[curve.name];
      stroke(curve.percents, style.colour, 1.5, style.dash);
    }
    const line = setup.profile.line === 'row' ? `row j = ${setup.profile.index}`
      : `column i = ${setup.profile.index}`;
    const beside = curves.length ? `; beside it ${curves.map((curve) =>
      `${kFarFieldStyles[curve.name].words} (${curve.name === 'fraunhofer' ? 'long' : 'short'} ` +
      'dashes)').join(' and ')}` : '';
    const marks = orders.some(inside) ? '; yellow lines mark the orders d sin θ = mλ of the ' +
      'slits, dotted violet ones the single slit\'s minima w sin θ = mλ' : '';
    $('explore-profile-caption').textContent = `The ${setup.model === 'instant'
      ? 'instant model' : 'intensity'} along ${line} (solid), in percent of n² = ${most}` +
      `${beside}${marks}; the dashed grey line is the optical axis, θ the angle from it seen ` +
      'from the barrier.';
    const topAt = percents.indexOf(Math.max(...percents)) + 1;
    profileCanvas.setAttribute('aria-label', `The profile along ${line}: largest ` +
      `${formatNumber(Math.max(...percents))} % of n² at ${letter} ${fromAxis(topAt)}`);
  }

  // The side view: point i across (x from the axis), depth z from the
  // barrier (top) to the screen (bottom).
  function drawSide(answer, wave) {
    const width = widthOf(sideCanvas, 200);
    const side = width - kMargin.left - kMargin.right;
    const distance = Number(setup.distance);
    const plotHeight = Math.round(side * Math.min(1, Math.max(0.3, distance / kPoints)));
    const top = 16;
    const height = top + plotHeight + kMargin.bottom;
    const context = fit(sideCanvas, width, height);
    context.fillStyle = kPanel;
    context.fillRect(0, 0, width, height);
    const { depths } = answer.side;
    const intensity = answer.side.intensity;
    let largest = 0;
    for (const value of intensity) if (value > largest) largest = value;
    const amplitude = Math.sqrt(largest);
    const showsWave = setup.side === 'wave' && wave;
    const place = showsWave
      ? (value) => (amplitude > 0 ? Math.min(1, Math.max(0, 0.5 + (0.5 * value) / amplitude)) : 0.5)
      : (value) => (largest > 0 ? Math.sqrt(Math.max(0, value) / largest) : 0);
    context.imageSmoothingEnabled = false;
    context.drawImage(fieldImage(showsWave ? wave : intensity, depths, place,
      kColourMaps[setup.colormap]), kMargin.left, top,
      side, plotHeight);
    // The barrier's cells in this plane on the top edge: point i faces cell
    // a = 40 - i of barrier row 40 - (the plane's row).
    const cell = side / kPoints;
    const barrierRow = 40 - answer.side.row;
    context.fillStyle = '#5a606c';
    context.fillRect(kMargin.left, top - 6, side, 6);
    context.fillStyle = '#f1f3f6';
    for (let a = 1; a <= kSize; ++a) {
      if (setup.cells[(a - 1) * kSize + (barrierRow - 1)]) {
        context.fillRect(kMargin.left + (40 - a - 1) * cell, top - 6, cell, 6);
      }
    }
    // The screen's row at the bottom edge.
    context.strokeStyle = '#ff785a';
    context.lineWidth = 2;
    context.beginPath();
    context.moveTo(kMargin.left, top + plotHeight + 1);
    context.lineTo(kMargin.left + side, top + plotHeight + 1);
    context.stroke();
    context.fillStyle = kDimInk;
    context.font = kFont;
    context.textAlign = 'right';
    context.fillText('z 0', kMargin.left - 4, top + 4);
    context.fillText(`D ${formatNumber(distance)}`, kMargin.left - 4, top + plotHeight);
    context.textAlign = 'center';
    for (const value of ticks(fromAxis(0.5), fromAxis(kPoints + 0.5), 5)) {
      context.fillText(String(value), kMargin.left + ((value + kAxis - 0.5) / kPoints) * side,
        top + plotHeight + 16);
    }
    context.fillText('x, cells from the axis', kMargin.left + side / 2, top + plotHeight + 28);
    context.textAlign = 'start';
    const what = showsWave ? `the wave itself at ${phaseWords(answer.phase ?? 0)} (light crests, ` +
      'dark troughs, the middle colour 0)' : 'its intensity (square-root scale, from 0 to the ' +
      'largest)';
    $('explore-side-caption').textContent = `The plane through screen row ${answer.side.row}, ` +
      'half a cell from the optical axis, seen from the side: from the barrier (top, its open ' +
      `cells of row ${barrierRow} light) to the screen (bottom, z = D, its row marked red); ` +
      `${what}.`;
    sideCanvas.setAttribute('aria-label', `Side view of ${showsWave ? 'the wave' : 'the intensity'}` +
      ` in the plane of screen row ${answer.side.row}, from the barrier to the screen`);
  }

  // What the maps and the picture show, for screen readers.
  function describeMaps(answer, instant) {
    const most = answer.openCells * answer.openCells;
    for (const [name, values] of [['instant', instant], ['intensity', answer.intensity]]) {
      let best = 0;
      for (let k = 1; k < values.length; ++k) if (values[k] > values[best]) best = k;
      const i = Math.floor(best / kPoints) + 1;
      const j = (best % kPoints) + 1;
      const percent = (100 * values[best]) / most;
      maps[name].setAttribute('aria-label', `The ${name === 'instant' ? 'instant model'
        : 'intensity'} as colours, ${setup.colormap}: largest ${percent.toFixed(1)} % of n² at ` +
        `x ${fromAxis(i)}, y ${fromAxis(j)} cells from the axis`);
    }
    pictureCanvas.setAttribute('aria-label', 'The program\'s picture of the instant model in ' +
      `seven grey levels, ${answer.openCells} open cells`);
  }

  let last = null;  // { answer, instant, wave, colours } last drawn
  function drawAll(answer, instant, wave, colours) {
    last = { answer, instant, wave, colours };
    const shown = coloursOf(colours);
    withWidths(plots, () => {
      drawMap(maps.instant, shown.instant);
      drawMap(maps.intensity, shown.intensity);
      drawColourBar(shown.bar);
      drawProfile(answer, instant);
      drawSide(answer, wave);
    });
    describeMaps(answer, instant);
  }

  return {
    // Everything an answer without a stop shows; `frame` the moving wave at
    // a phase, or null for the program's own moment.
    show(answer, frame = null) {
      drawPicture(answer);
      drawAll(answer, frame?.instant ?? answer.instant, frame?.side ?? answer.side.wave,
        frame?.colours ?? answer.colours);
    },
    // The same answer at another phase: the instant map, the profile when it
    // shows the instant model, and the side view.
    showFrame(answer, frame) {
      last = { answer, instant: frame.instant, wave: frame.side, colours: frame.colours };
      const shown = coloursOf(frame.colours);
      withWidths(plots, () => {
        drawMap(maps.instant, shown.instant);
        drawMap(maps.intensity, shown.intensity);
        drawColourBar(shown.bar);
        if (setup.model === 'instant') drawProfile(answer, frame.instant);
        drawSide(answer, frame.side);
      });
    },
    // Drawn again at the canvases' new sizes.
    redraw() {
      if (last) drawAll(last.answer, last.instant, last.wave, last.colours);
    },
    // Nothing to show: a stop.
    blank() {
      last = null;
      for (const canvas of [maps.instant, maps.intensity, colourBar, sideCanvas, pictureCanvas]) {
        const context = canvas === pictureCanvas ? canvas.getContext('2d')
          : fit(canvas, widthOf(canvas), canvas === colourBar ? 48 : widthOf(canvas) - 10);
        context.fillStyle = '#000';
        context.fillRect(0, 0, canvas.width, canvas.height);
      }
      profileCanvas.getContext('2d').clearRect(0, 0, profileCanvas.width, profileCanvas.height);
    },
    // The device pixel at the middle of point (i, j) of a map.
    centreOf(canvas, i, j) {
      const box = mapBox(canvas);
      const ratio = canvas.width / Math.max(1, widthOf(canvas));
      const cell = box.side / kPoints;
      return { x: Math.floor((box.left + (i - 0.5) * cell) * ratio),
        y: Math.floor((box.top + (j - 0.5) * cell) * ratio) };
    },
    // Point (i, j) of a map under a place of the page, or null off its plot.
    pointAt(canvas, clientX, clientY) {
      const rect = canvas.getBoundingClientRect();
      const box = mapBox(canvas);
      const place = (offset) => Math.floor((offset / box.side) * kPoints) + 1;
      const i = place(clientX - rect.left - box.left);
      const j = place(clientY - rect.top - box.top);
      if (i < 1 || i > kPoints || j < 1 || j > kPoints) return null;
      return { i, j };
    },
    // What is shown, as one picture for a slide: the setup in words, both
    // maps with their axes and colour scale, the barrier, the profile and
    // the side view.
    figure(lines) {
      const gap = 16;
      const ratio = maps.instant.width / Math.max(1, maps.instant.clientWidth || 1);
      const barrierSide = Math.round(200 * ratio);
      const rowWidth = maps.intensity.width + maps.instant.width + barrierSide + 4 * gap;
      const width = Math.max(rowWidth, profileCanvas.width + sideCanvas.width + 3 * gap);
      const textHeight = Math.round(22 * ratio);
      const titleHeight = gap + lines.length * textHeight;
      const mapsHeight = Math.max(maps.instant.height, barrierSide) + gap + colourBar.height;
      const lowerHeight = Math.max(profileCanvas.height, sideCanvas.height);
      const figure = document.createElement('canvas');
      figure.width = width;
      figure.height = titleHeight + gap + mapsHeight + gap + lowerHeight + gap;
      const context = figure.getContext('2d');
      context.fillStyle = kPanel;
      context.fillRect(0, 0, figure.width, figure.height);
      context.fillStyle = kInk;
      context.font = `${Math.round(15 * ratio)}px system-ui, sans-serif`;
      lines.forEach((line, k) => context.fillText(line, gap, gap + (k + 0.8) * textHeight));
      let y = titleHeight + gap;
      context.drawImage(maps.intensity, gap, y);
      context.drawImage(maps.instant, 2 * gap + maps.intensity.width, y);
      context.drawImage(colourBar, gap, y + maps.instant.height + gap);
      // The barrier as the grid shows it: light cells open.
      const barrierLeft = 3 * gap + maps.intensity.width + maps.instant.width;
      const cell = barrierSide / kSize;
      context.fillStyle = '#2c3038';
      context.fillRect(barrierLeft, y, barrierSide, barrierSide);
      context.fillStyle = '#f1f3f6';
      for (let column = 1; column <= kSize; ++column) {
        for (let row = 1; row <= kSize; ++row) {
          if (setup.cells[(column - 1) * kSize + (row - 1)]) {
            context.fillRect(barrierLeft + (column - 1) * cell, y + (row - 1) * cell, cell, cell);
          }
        }
      }
      context.fillStyle = kInk;
      context.font = `${Math.round(12 * ratio)}px system-ui, sans-serif`;
      context.fillText('The barrier (light cells open)', barrierLeft, y + barrierSide + 16 * ratio);
      y += mapsHeight + gap;
      context.drawImage(profileCanvas, gap, y);
      context.drawImage(sideCanvas, 2 * gap + profileCanvas.width, y);
      return figure;
    },
  };
}

// The phase of the moving wave in words: "ωt = 0.25 of a period (90°)".
export function phaseWords(phase) {
  const turn = ((phase % 1) + 1) % 1;
  return `ωt = ${turn.toFixed(2)} of a period (${Math.round(turn * 360)}°)`;
}
