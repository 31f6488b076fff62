// The Explore view's computation, off the page's thread: one setup at a
// time, each answered with the field, the program's picture and its stop.
// The built worker script has the Explore module's glue before this (see
// web/CMakeLists.txt), which defines createExplore.
/* global createExplore */
import { kContrastNames, kPictureSize, kScreenPoints } from './page-facts.js';

const ready = createExplore().then((program) => {
  if (!program._explore_start()) throw new Error('the graphics of the picture could not start');
  const palette = program.HEAPU8.slice(program._explore_palette(), program._explore_palette() + 48);
  const regimeRule = program.UTF8ToString(program._explore_regime_rule());
  const models = [0, 1].map((model) => program.UTF8ToString(program._explore_model_description(model)));
  postMessage({ kind: 'ready', palette, regimeRule, models });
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

// The colour map's entries of `values` for each of the figures' contrasts,
// in their order (share, auto, sqrt, log), on the scale from the smallest to
// the largest value, as the figures place them.
function colourEntries(program, values, openCells) {
  let low = Infinity;
  let high = -Infinity;
  for (const value of values) {
    if (value < low) low = value;
    if (value > high) high = value;
  }
  const valuesAt = program._malloc(8 * values.length);
  const entriesAt = program._malloc(values.length);
  try {
    program.HEAPF64.set(values, valuesAt / 8);
    return kContrastNames.map((_, contrast) => {
      program._explore_colour_entries(valuesAt, values.length, contrast, low, high, openCells,
        entriesAt);
      return program.HEAPU8.slice(entriesAt, entriesAt + values.length);
    });
  } finally {
    program._free(valuesAt);
    program._free(entriesAt);
  }
}

function compute(program, setup) {
  const started = performance.now();
  const status = withStrings(program, [setup.wavelength, setup.distance, setup.keys],
    (wavelength, distance, keys) => program._explore_compute(wavelength, distance, keys,
      setup.model === 'intensity' ? 1 : 0));
  const answer = {
    kind: 'computed',
    id: setup.id,
    status,
    report: program.UTF8ToString(program._explore_report()),
    openCells: program._explore_open_cells(),
    fresnel: program._explore_fresnel_number(),
    regime: program.UTF8ToString(program._explore_regime()),
    field: null,
    picture: null,
  };
  if (status === 0) {
    const field = program._explore_field() / 8;
    answer.field = program.HEAPF64.slice(field, field + kScreenPoints * kScreenPoints);
    answer.colourEntries = colourEntries(program, answer.field, answer.openCells);
    const picture = program._explore_picture();
    answer.picture = program.HEAPU8.slice(picture, picture + kPictureSize * kPictureSize);
  }
  answer.milliseconds = performance.now() - started;
  return answer;
}

onmessage = async (event) => {
  const program = await ready;
  const request = event.data;
  if (request.kind === 'compute') {
    const answer = compute(program, request);
    const transfer = answer.field ? [answer.field.buffer, answer.picture.buffer,
      ...answer.colourEntries.map((entries) => entries.buffer)] : [];
    postMessage(answer, transfer);
  } else if (request.kind === 'csv') {
    compute(program, request);
    postMessage({ kind: 'csv', id: request.id, text: program.UTF8ToString(program._explore_csv()) });
  }
};
