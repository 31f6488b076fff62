// The Explore view's pictures, drawn from the worker's answer: the field as a
// colour map (the figures' maps and contrasts) with the optical axis and the
// profile's line, its colour scale, the program's own picture and the
// profile, each with a text alternative.
import { kColourMaps } from './explore-colours.js';
import { kAxis, kPoints } from './explore-setup.js';
import { kContrastNames } from './page-facts.js';

// A number for a label: three significant digits, large and small ones in
// powers of ten.
export function formatNumber(value) {
  if (!Number.isFinite(value)) return '∞';
  if (value >= 1e5 || value < 1e-3) return value.toExponential(2);
  return value.toPrecision(3);
}

// Draws on the page's canvases for `setup` (read at each call); `palette`
// gives the program's 16 colours as red, green and blue bytes.
export function createDrawing(setup, palette) {
  const $ = (id) => document.getElementById(id);
  const mapCanvas = $('explore-map');
  const pictureCanvas = $('explore-picture');
  const profileCanvas = $('explore-profile');
  const colourBar = $('explore-colour-bar');

  function colourIndex(t) {
    if (!(t > 0)) return 0;
    if (t >= 1) return 255;
    return Math.round(t * 255);
  }

  // Point (i, j) at column i from the left and row j from the top.
  function drawMap(answer) {
    const context = mapCanvas.getContext('2d');
    const image = new ImageData(kPoints, kPoints);
    const table = kColourMaps[setup.colormap];
    // Placed on the map by the worker, as the figures place them.
    const entries = answer.colourEntries[kContrastNames.indexOf(setup.contrast)];
    for (let i = 1; i <= kPoints; ++i) {
      for (let j = 1; j <= kPoints; ++j) {
        const entry = 3 * entries[(i - 1) * kPoints + (j - 1)];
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
    const bar = colourBar;
    const context = bar.getContext('2d');
    const table = kColourMaps[setup.colormap];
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
    // The labels keep their size on the page where the canvas is shown
    // smaller than it is drawn (a phone).
    const grow = Math.min(2, Math.max(1, width / Math.max(1, profileCanvas.clientWidth)));
    const left = 48 * grow;
    const bottom = height - 28 * grow;
    const top = 12;
    const right = width - 12 * grow;
    context.fillStyle = '#111317';
    context.fillRect(0, 0, width, height);
    const most = answer.openCells * answer.openCells;
    const percents = profileValues(answer).map((value) => (100 * value) / most);
    const ceiling = Math.max(100, ...percents.filter(Number.isFinite));
    const x = (k) => left + ((k - 1) / (kPoints - 1)) * (right - left);
    const y = (percent) => bottom - (percent / ceiling) * (bottom - top);
    context.strokeStyle = '#3a3f4a';
    context.fillStyle = '#b4bac6';
    context.font = `${Math.round(12 * grow)}px system-ui, sans-serif`;
    context.lineWidth = 1;
    for (let percent = 0; percent <= ceiling; percent += 25) {
      context.beginPath();
      context.moveTo(left, y(percent));
      context.lineTo(right, y(percent));
      context.stroke();
      context.fillText(`${percent} %`, 6, y(percent) + 4 * grow);
    }
    context.textAlign = 'center';
    for (const k of [1, 25, 50, 75, 100]) context.fillText(String(k), x(k), height - 10 * grow);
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

  return {
    // Everything an answer without a stop shows.
    show(answer) {
      drawMap(answer);
      drawColourBar(answer);
      drawPicture(answer);
      drawProfile(answer);
      describeCanvases(answer);
    },
    // Nothing to show: a stop.
    blank() {
      for (const canvas of [mapCanvas, pictureCanvas, colourBar]) {
        const context = canvas.getContext('2d');
        context.fillStyle = '#000';
        context.fillRect(0, 0, canvas.width, canvas.height);
      }
      profileCanvas.getContext('2d').clearRect(0, 0, profileCanvas.width, profileCanvas.height);
    },
    // Point (i, j) of the map under a place of the page.
    pointAt(clientX, clientY) {
      const box = mapCanvas.getBoundingClientRect();
      const place = (offset, size) => Math.min(kPoints,
        Math.max(1, Math.floor((offset / size) * kPoints) + 1));
      return { i: place(clientX - box.left, box.width), j: place(clientY - box.top, box.height) };
    },
    // What is shown, as one picture: the map, the program's picture and the
    // profile under a line of text.
    figure(title) {
      const gap = 16;
      const figure = document.createElement('canvas');
      figure.width = Math.max(mapCanvas.width + pictureCanvas.width + 3 * gap,
        profileCanvas.width + 2 * gap);
      figure.height = 40 + mapCanvas.height + gap + profileCanvas.height + gap;
      const context = figure.getContext('2d');
      context.fillStyle = '#16181c';
      context.fillRect(0, 0, figure.width, figure.height);
      context.fillStyle = '#d8dbe2';
      context.font = '15px system-ui, sans-serif';
      context.fillText(title, gap, 26);
      context.drawImage(mapCanvas, gap, 40);
      context.drawImage(pictureCanvas, 2 * gap + mapCanvas.width, 40);
      context.drawImage(profileCanvas, gap, 40 + mapCanvas.height + gap);
      return figure;
    },
  };
}
