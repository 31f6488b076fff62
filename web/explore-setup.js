// The Explore view's setup and the page's address that holds it: the barrier
// as 400 cells in the editor's order (column by column, each from the top),
// true where open; the numbers as typed; the model and how the field is shown.
import {
  kBarrierSize, kCellOrder, kColourMapNames, kContrastNames, kModels, kOpaqueCellKey,
  kOpenCellKey, kOpticalAxisPoint, kScreenPoints,
} from './page-facts.js';

export const kSize = kBarrierSize;
export const kPoints = kScreenPoints;
// The optical axis: the screen point facing the barrier's centre.
export const kAxis = kOpticalAxisPoint;

const kSideShows = ['wave', 'intensity'];
export const kFarFields = ['fraunhofer', 'fraunhofer-squares'];

// The view opens on the double slit at a wavelength and distance where its
// intensity shows five fringes under the single slits' envelope.
export function newSetup() {
  return {
    cells: new Array(kSize * kSize).fill(false),
    wavelength: '2',
    distance: '25',
    model: 'intensity',
    colormap: 'viridis',
    contrast: 'share',
    profile: { line: 'row', index: 30 },
    side: 'wave',
    farFields: [],
  };
}

// The sliders' scales: a position from 0 to kPositions stands for low times
// (high / low) to the power position / kPositions, to three significant
// digits, so that one arrow press is the same share of the value everywhere
// (1.3 % of the wavelength, 1.3 % of the distance).
export const kPositions = 400;
export const kSliderRanges = {
  wavelength: { low: 0.5, high: 100 },
  distance: { low: 1, high: 200 },
};

export function sliderValue(name, position) {
  const { low, high } = kSliderRanges[name];
  const value = low * (high / low) ** (position / kPositions);
  return String(Number(value.toPrecision(3)));
}

export function sliderPosition(name, value) {
  const { low, high } = kSliderRanges[name];
  const number = Number(value);
  if (!(number > low)) return 0;
  if (!(number < high)) return kPositions;
  return Math.round((kPositions * Math.log(number / low)) / Math.log(high / low));
}

// A plain decimal number the slider can show, or null: the box takes what
// the slider can show and refuses the rest with a message.
export function numberTheSliderShows(name, text) {
  const trimmed = text.trim();
  if (!/^\d+(\.\d+)?$/.test(trimmed)) return null;
  const number = Number(trimmed);
  const { low, high } = kSliderRanges[name];
  return number >= low && number <= high ? trimmed : null;
}

export const cellIndex = (column, row) =>
  (column - 1) * kCellOrder.column + (row - 1) * kCellOrder.row;
// The cells as the program's cell keys.
export const cellKeys = (cells) =>
  cells.map((open) => (open ? kOpenCellKey : kOpaqueCellKey)).join('');
export const cellsOfKeys = (keys) => [...keys].map((key) => key === kOpenCellKey);

// The barrier in the renderer's file format, 20 lines of 20 characters.
export function barrierRows(cells) {
  return Array.from({ length: kSize }, (_, row) => Array.from({ length: kSize },
    (__, column) => (cells[cellIndex(column + 1, row + 1)] ? '.' : '#')).join(''));
}

// The program's stops in plain words.
export function stopWords(status, report) {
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

// 20 rows of 5 hexadecimal digits, the top bit column 1, 1 for open.
export function barrierHex(cells) {
  let text = '';
  for (let row = 1; row <= kSize; ++row) {
    let bits = 0;
    for (let column = 1; column <= kSize; ++column) {
      bits = bits * 2 + (cells[cellIndex(column, row)] ? 1 : 0);
    }
    text += bits.toString(16).padStart(5, '0');
  }
  return text;
}

export function cellsFromHex(text) {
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

export function presetOfCells(cells, presets) {
  const keys = cellKeys(cells);
  return presets.find((preset) => preset.keys === keys) ?? null;
}

// The page's address for a view; for Explore, the whole setup.
export function addressOfSetup(setup, presets, viewName) {
  const parameters = new URLSearchParams();
  parameters.set('view', viewName);
  if (viewName === 'explore') {
    parameters.set('wavelength', setup.wavelength);
    parameters.set('distance', setup.distance);
    parameters.set('model', setup.model);
    const preset = presetOfCells(setup.cells, presets);
    if (preset) parameters.set('preset', preset.name);
    else parameters.set('barrier', barrierHex(setup.cells));
    parameters.set('colours', setup.colormap);
    parameters.set('contrast', setup.contrast);
    parameters.set('profile', `${setup.profile.line}-${setup.profile.index}`);
    if (setup.side !== 'wave') parameters.set('side', setup.side);
    if (setup.farFields.length) parameters.set('far', setup.farFields.join(','));
  }
  return `${location.pathname}?${parameters}`;
}

// What an address says of the setup, into `setup`; anything it does not say
// stays as it was. A value that is not one of the page's own (a name looked
// up only among the page's names, never among an object's properties) is
// ignored, and the returned lines say so, one for each.
export function takeAddress(setup, parameters, presets) {
  const ignored = [];
  const text = (name) => parameters.get(name);
  const oneOf = (name, names, take) => {
    const value = text(name);
    if (value === null) return;
    if (names.includes(value)) take(value);
    else ignored.push(`${name}=${value} is not one of ${names.join(', ')}: ignored.`);
  };
  if (text('wavelength') !== null) setup.wavelength = text('wavelength');
  if (text('distance') !== null) setup.distance = text('distance');
  oneOf('model', kModels, (value) => { setup.model = value; });
  oneOf('colours', kColourMapNames, (value) => { setup.colormap = value; });
  oneOf('contrast', kContrastNames, (value) => { setup.contrast = value; });
  if (text('profile') !== null) {
    const profile = /^(row|column)-(\d+)$/.exec(text('profile'));
    if (profile && Number(profile[2]) >= 1 && Number(profile[2]) <= kPoints) {
      setup.profile = { line: profile[1], index: Number(profile[2]) };
    } else {
      ignored.push(`profile=${text('profile')} is not row-N or column-N with N from 1 to ` +
        `${kPoints}: ignored.`);
    }
  }
  oneOf('side', kSideShows, (value) => { setup.side = value; });
  if (text('far') !== null) {
    setup.farFields = kFarFields.filter((name) => text('far').split(',').includes(name));
  }
  const fromHex = text('barrier') !== null ? cellsFromHex(text('barrier')) : null;
  if (text('barrier') !== null && !fromHex) {
    ignored.push(`barrier=${text('barrier')} is not 100 hexadecimal digits: ignored.`);
  }
  let preset = null;
  oneOf('preset', presets.map((p) => p.name), (name) => {
    preset = presets.find((p) => p.name === name);
  });
  if (fromHex) {
    setup.cells = fromHex;
  } else if (preset) {
    setup.cells = cellsOfKeys(preset.keys);
    if (text('wavelength') === null && text('distance') === null) {
      setup.wavelength = preset.wavelength;
      setup.distance = preset.distance;
    }
  }
  return ignored;
}
