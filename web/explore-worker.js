// The Explore view's computation, off the page's thread: one setup at a
// time, each answered with the field, the program's picture and its stop.
// The built worker script has the Explore module's glue before this (see
// web/CMakeLists.txt), which defines createExplore.
/* global createExplore */
import { kContrastNames, kPictureSize, kScreenPoints } from './page-facts.js';

// The values of a screen: its points along each side, squared.
const kPoints = kScreenPoints * kScreenPoints;

const ready = createExplore().then((program) => {
  if (!program._explore_start()) throw new Error('the graphics of the picture could not start');
  const palette = program.HEAPU8.slice(program._explore_palette(), program._explore_palette() + 48);
  const regimeRule = program.UTF8ToString(program._explore_regime_rule());
  const weights = program.UTF8ToString(program._explore_weights_words());
  const models = [0, 1].map((model) => program.UTF8ToString(program._explore_model_description(model)));
  postMessage({ kind: 'ready', palette, regimeRule, models, weights });
  return program;
});
ready.catch((error) => postMessage({ kind: 'failed', message: String(error) }));

function withStrings(program, strings, call) {
  const pointers = strings.map((text) => {
    const size = program.lengthBytesUTF8(text) + 1;
    const pointer = program._malloc(size);
    program.stringToUTF8(text, pointer, size);
    return pointer;
  });
  try {
    return call(...pointers);
  } finally {
    pointers.forEach((pointer) => program._free(pointer));
  }
}

// The colour map's entries of each of `fields`, drawn together, for each of
// the figures' contrasts in their order (share, auto, sqrt, log), on the
// scale from the smallest to the largest value of them all, as the figures
// place them (or on `scale`, given); and, asked for, each contrast's colour
// bar (ticks and caption).
function colourEntries(program, fields, openCells, { bars = true, scale = rangeOf(fields) } = {}) {
  const contrasts = kContrastNames.length;
  const { low, high } = scale;
  const count = fields[0].length;
  const valuesAt = program._malloc(8 * count);
  const entriesAt = program._malloc(count);
  try {
    const entries = fields.map((values) => {
      program.HEAPF64.set(values, valuesAt / 8);
      return Array.from({ length: contrasts }, (_, contrast) => {
        program._explore_colour_entries(valuesAt, count, contrast, low, high, openCells, entriesAt);
        return program.HEAPU8.slice(entriesAt, entriesAt + count);
      });
    });
    if (!bars) return { entries, bars: null };
    return { entries, bars: Array.from({ length: contrasts }, (_, contrast) => {
      const lines = program.UTF8ToString(program._explore_colour_ticks(contrast, low, high,
        openCells))
        .split('\n');
      const caption = lines.pop();
      return { caption, ticks: lines.map((line) => {
        const [position, label] = line.split('\t');
        return { position: Number(position), label };
      }) };
    }) };
  } finally {
    program._free(valuesAt);
    program._free(entriesAt);
  }
}

// The smallest and the largest value of all `fields`.
function rangeOf(fields) {
  let low = Infinity;
  let high = -Infinity;
  for (const values of fields) {
    for (const value of values) {
      if (value < low) low = value;
      if (value > high) high = value;
    }
  }
  return { low, high };
}

// The scale of both halves' ranges.
const joined = (one, other) => ({ low: Math.min(one.low, other.low),
  high: Math.max(one.high, other.high) });

const heapDoubles = (program, pointer, count) => {
  const at = pointer / 8;
  return program.HEAPF64.slice(at, at + count);
};

// The moving wave at a phase, from the sums of the last computation.
function frame(program, phase, points, sidePoints) {
  program._explore_frame(phase);
  return {
    phase,
    instant: heapDoubles(program, program._explore_frame_instant(), points),
    side: heapDoubles(program, program._explore_frame_side(), sidePoints),
  };
}

// The parts of a computation: the program's own field and picture (where
// its stops come from), the sums of the waves (the intensity, the side view
// and the frames), or both. An update is shared by two workers, one part
// each at the same time; the sums' worker puts the answer together.
const kExactPart = 1;
const kSumsPart = 2;
const kBothParts = kExactPart | kSumsPart;

// Both maps' colours on their common scale, and the frame's if there is one.
function addColours(program, answer) {
  const colours = colourEntries(program, [answer.instant, answer.intensity], answer.openCells);
  answer.colours = { instant: colours.entries[0], intensity: colours.entries[1],
    bars: colours.bars };
  const moving = answer.frame;
  if (moving) {
    const shifted = colourEntries(program, [moving.instant, answer.intensity], answer.openCells);
    moving.colours = { instant: shifted.entries[0], intensity: shifted.entries[1],
      bars: shifted.bars };
  }
}

function compute(program, setup, parts = kBothParts) {
  const started = performance.now();
  const status = withStrings(program, [setup.wavelength, setup.distance, setup.keys],
    (wavelength, distance, keys) => program._explore_compute(wavelength, distance, keys,
      setup.model === 'intensity' ? 1 : 0, parts));
  const answer = {
    kind: 'computed',
    id: setup.id,
    status,
    report: program.UTF8ToString(program._explore_report()),
    openCells: program._explore_open_cells(),
    fresnel: program._explore_fresnel_number(),
    regime: program.UTF8ToString(program._explore_regime()),
    instant: null,
    intensity: null,
    picture: null,
    side: null,
    frame: null,
    farFields: null,
    phase: setup.phase ?? 0,
  };
  if (status === 0 && (parts & kExactPart) !== 0) {
    answer.instant = heapDoubles(program, program._explore_field(), kPoints);
    const picture = program._explore_picture();
    answer.picture = program.HEAPU8.slice(picture, picture + kPictureSize * kPictureSize);
  }
  if (status === 0 && (parts & kSumsPart) !== 0) {
    answer.intensity = heapDoubles(program, program._explore_intensity(), kPoints);
    const depths = program._explore_side_depths();
    const moving = frame(program, answer.phase, kPoints, kScreenPoints * depths);
    answer.side = {
      depths,
      row: program._explore_side_row(),
      intensity: heapDoubles(program, program._explore_side_intensity(), kScreenPoints * depths),
      wave: moving.side,
    };
    if (setup.phase !== null && setup.phase !== undefined) answer.frame = moving;
    // The field module's theory along the profile's line, and its words.
    const line = setup.profile.line === 'row' ? 0 : 1;
    const index = setup.profile.index;
    // Only the far fields the profile draws: each is a sum over the open
    // cells at every point of the line.
    answer.farFields = Object.fromEntries(['fraunhofer', 'fraunhofer-squares']
      .map((name, model) => [name, setup.farFields.includes(name)
        ? heapDoubles(program, program._explore_far_field(model, line, index), kScreenPoints)
        : null]));
    const lines = (text) => text.split('\n').filter(Boolean);
    answer.warnings = {
      instant: lines(program.UTF8ToString(program._explore_warnings(0))),
      intensity: lines(program.UTF8ToString(program._explore_warnings(1))),
    };
    answer.slits = program.UTF8ToString(program._explore_slit_readout());
    const places = program._explore_order_places(line, index) / 8;
    const [orders, minima] = [program.HEAPF64[places], program.HEAPF64[places + 1]];
    answer.orders = [...program.HEAPF64.slice(places + 2, places + 2 + orders)];
    answer.minima = [...program.HEAPF64.slice(places + 2 + orders, places + 2 + orders + minima)];
    if (answer.instant) addColours(program, answer);
  }
  answer.milliseconds = performance.now() - started;
  return answer;
}

// The buffers an answer hands over rather than copies.
function buffersOf(answer) {
  const arrays = [answer.instant, answer.intensity, answer.picture, answer.side?.intensity,
    answer.side?.wave, answer.frame?.instant, answer.frame?.side,
    ...(answer.colours?.instant ?? []), ...(answer.colours?.intensity ?? []),
    ...(answer.frame?.colours?.instant ?? []), ...(answer.frame?.colours?.intensity ?? [])];
  return [...new Set(arrays.filter(Boolean).map((array) => array.buffer))];
}

let lastDepths = 0;
let lastIntensity = null;  // the last computation's, for the frames' colours
let lastOpenCells = 0;

function answerUpdate(answer) {
  lastDepths = answer.side?.depths ?? 0;
  lastIntensity = answer.intensity ? answer.intensity.slice() : null;
  lastOpenCells = answer.openCells;
  postMessage(answer, buffersOf(answer));
}

// The other worker of an update (a MessagePort); the range of the other
// half's field, which each worker's colours need with its own; in the
// program's worker, its half until it is coloured; and, in the sums' worker,
// the halves of the update under way until both are in, by request id.
// Each worker colours its own map as soon as both ranges are known, the two
// at the same time.
let partner = null;
let partnerRange = null;
let exactPending = null;
let sumsHalf = null;
let exactHalf = null;

// The program's half, its map coloured on the shared scale, to the sums'
// worker (at once after a stop: there is nothing to colour).
function sendExactHalf(program) {
  const half = exactPending;
  if (!half) return;
  if (half.status === 0) {
    if (partnerRange?.id !== half.id) return;
    half.colours = colourEntries(program, [half.instant], half.openCells,
      { bars: false, scale: joined(half.range, partnerRange.range) }).entries[0];
  }
  exactPending = null;
  partner.postMessage(half, [half.instant, half.picture, ...(half.colours ?? [])]
    .filter(Boolean).map((array) => array.buffer));
}

// The sums' map and the colour bars on the shared scale, once the program's
// range is in (after its stop, nothing).
function colourSums(program) {
  if (!sumsHalf || sumsHalf.colours || partnerRange?.id !== sumsHalf.answer.id) return;
  const { answer, range } = sumsHalf;
  sumsHalf.colours = range && partnerRange.range
    ? colourEntries(program, [answer.intensity], answer.openCells,
      { scale: joined(range, partnerRange.range) })
    : { entries: [null], bars: null };
}

// The program's half is the answer's status: after a stop nothing of the
// sums is shown, as a computation of both parts has nothing else.
function joinHalves(program) {
  if (!sumsHalf?.colours || !exactHalf || sumsHalf.answer.id !== exactHalf.id) return;
  const { answer, started, colours } = sumsHalf;
  const exact = exactHalf;
  sumsHalf = null;
  exactHalf = null;
  if (exact.status !== 0) {
    const { kind, id, openCells, fresnel, regime, phase } = answer;
    answerUpdate({ kind, id, status: exact.status, report: exact.report, openCells, fresnel,
      regime, instant: null, intensity: null, picture: null, side: null, frame: null,
      farFields: null, phase, milliseconds: performance.now() - started });
    return;
  }
  answer.instant = exact.instant;
  answer.picture = exact.picture;
  answer.colours = { instant: exact.colours, intensity: colours.entries[0], bars: colours.bars };
  const moving = answer.frame;
  if (moving) {
    const shifted = colourEntries(program, [moving.instant, answer.intensity], answer.openCells);
    moving.colours = { instant: shifted.entries[0], intensity: shifted.entries[1],
      bars: shifted.bars };
  }
  answer.milliseconds = performance.now() - started;
  answerUpdate(answer);
}

onmessage = async (event) => {
  const request = event.data;
  if (request.kind === 'partner') {
    partner = request.port;
    partner.onmessage = async ({ data }) => {
      const program = await ready;
      if (data.kind === 'range') {
        partnerRange = data;
        sendExactHalf(program);
        colourSums(program);
      } else {
        exactHalf = data;
      }
      joinHalves(program);
    };
    return;
  }
  const program = await ready;
  if (request.kind === 'compute' && request.part === 'exact') {
    const answer = compute(program, request, kExactPart);
    const { id, status, report, instant, picture, openCells } = answer;
    const range = status === 0 ? rangeOf([instant]) : null;
    partner.postMessage({ kind: 'range', id, range });
    exactPending = { kind: 'half', id, status, report, instant, picture, openCells, range,
      colours: null };
    sendExactHalf(program);
  } else if (request.kind === 'compute' && request.part === 'sums') {
    const started = performance.now();
    const answer = compute(program, request, kSumsPart);
    const range = answer.status === 0 ? rangeOf([answer.intensity]) : null;
    partner.postMessage({ kind: 'range', id: answer.id, range });
    sumsHalf = { answer, started, range, colours: null };
    colourSums(program);
    joinHalves(program);
  } else if (request.kind === 'compute') {
    answerUpdate(compute(program, request));
  } else if (request.kind === 'frame') {
    const started = performance.now();
    const moving = frame(program, request.phase, kPoints, kScreenPoints * lastDepths);
    const shifted = colourEntries(program, [moving.instant, lastIntensity], lastOpenCells);
    moving.colours = { instant: shifted.entries[0], intensity: shifted.entries[1],
      bars: shifted.bars };
    postMessage({ kind: 'frame', id: request.id, ...moving,
      milliseconds: performance.now() - started }, [moving.instant.buffer, moving.side.buffer,
      ...shifted.entries.flat().map((entries) => entries.buffer)]);
  } else if (request.kind === 'mystery') {
    const intensity = heapDoubles(program, program._explore_mystery(request.seed >>> 0),
      kPoints);
    // Each pattern alone from its smallest to its largest value (auto; the
    // puzzle's number of cells is no business of the page's, and auto does
    // not depend on it).
    const entries = colourEntries(program, [intensity], 1, { bars: false })
      .entries[0][1];
    postMessage({ kind: 'mystery', seed: request.seed, intensity, entries,
      wavelength: program.UTF8ToString(program._explore_mystery_wavelength()),
      distance: program.UTF8ToString(program._explore_mystery_distance()) },
    [intensity.buffer, entries.buffer]);
  } else if (request.kind === 'guess') {
    const status = withStrings(program, [program.UTF8ToString(program._explore_mystery_wavelength()),
      program.UTF8ToString(program._explore_mystery_distance()), request.keys],
    (wavelength, distance, keys) => program._explore_compute(wavelength, distance, keys, 1,
      kBothParts));
    const intensity = status === 0
      ? heapDoubles(program, program._explore_intensity(), kPoints) : null;
    const entries = intensity
      ? colourEntries(program, [intensity], 1, { bars: false }).entries[0][1] : null;
    postMessage({ kind: 'guessed', status, intensity, entries,
      similarity: program._explore_mystery_similarity() },
    intensity ? [intensity.buffer, entries.buffer] : []);
  } else if (request.kind === 'answer') {
    postMessage({ kind: 'answer', keys: program.UTF8ToString(program._explore_mystery_keys()),
      words: program.UTF8ToString(program._explore_mystery_words()) });
  } else if (request.kind === 'csv') {
    compute(program, request);
    postMessage({ kind: 'csv', id: request.id, text: program.UTF8ToString(program._explore_csv()) });
  }
};
