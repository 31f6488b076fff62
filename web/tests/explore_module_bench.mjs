// The Explore view's computation alone, under Node.js (a benchmark, not a
// test): the module the page's worker loads, called for one setup many
// times, the median of each. Quieter than the page's own figures, for
// comparing builds of the module side by side.
//
//   node web/tests/explore_module_bench.mjs build-web/page/explore-module.js [...]
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { median } from './bench_measures.mjs';

const require = createRequire(import.meta.url);
const kRounds = Number(process.env.EXPLORE_BENCH_ROUNDS ?? 60);


async function load(path) {
  // The wasm handed over: this Node.js has a fetch that takes no file paths.
  const wasmBinary = readFileSync(resolve(path).replace(/\.js$/, '.wasm'));
  const program = await require(resolve(path))({ wasmBinary });
  if (!program._explore_start()) throw new Error(`${path}: the graphics did not start`);
  return program;
}

function presetKeys(program, name) {
  const line = program.UTF8ToString(program._explore_presets()).split('\n')
    .find((text) => text.startsWith(`${name}\t`));
  return line.split('\t')[2];
}

function timeOf(program, keys, model) {
  const strings = ['4', '25', keys].map((text) => {
    const size = program.lengthBytesUTF8(text) + 1;
    const pointer = program._malloc(size);
    program.stringToUTF8(text, pointer, size);
    return pointer;
  });
  const times = [];
  for (let round = 0; round < kRounds; ++round) {
    const started = performance.now();
    const status = program._explore_compute(...strings, model === 'intensity' ? 1 : 0, 3);
    times.push(performance.now() - started);
    if (status !== 0) throw new Error(`status ${status}`);
  }
  strings.forEach((pointer) => program._free(pointer));
  return median(times);
}

const builds = await Promise.all(process.argv.slice(2).map(async (path) => ({ path, program: await load(path) })));
for (const preset of ['open', 'double-slit']) {
  for (const model of ['instant', 'intensity']) {
    // The builds one after another, twice, so that each sees the same load.
    const figures = builds.map(() => []);
    for (let pass = 0; pass < 2; ++pass) {
      builds.forEach((build, k) => figures[k].push(timeOf(build.program, presetKeys(build.program, preset), model)));
    }
    console.log(`${preset}, ${model}: ` + builds.map((build, k) =>
      `${build.path} ${Math.min(...figures[k]).toFixed(2)} ms`).join('; '));
  }
}
