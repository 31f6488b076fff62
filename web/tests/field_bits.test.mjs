// The same bits in the browser: the batch renderer built for WebAssembly
// (the web build's wave sum, run under Node.js) writes exactly the bytes of
// the native renderer's --field CSV, and stops exactly where it stops.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';

import { requiredEnv } from './harness.mjs';

const kNative = requiredEnv('DIFFRACTION_RENDER_PROGRAM');
const kWasm = requiredEnv('DIFFRACTION_WEB_RENDER');
const kSeed = Number(process.env.DIFFRACTION_WEB_SEED ?? 20261222);

// mulberry32: small, seeded, the same on every machine.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function run(program, args, input) {
  const command = program.endsWith('.js') ? process.execPath : program;
  const argv = program.endsWith('.js') ? [program, ...args] : args;
  const result = spawnSync(command, argv, {
    encoding: 'buffer', maxBuffer: 1 << 24, input: Buffer.from(input),
  });
  return { status: result.status, stdout: result.stdout, stderr: result.stderr.toString() };
}

// The web build has a file system of its own: a barrier comes on standard
// input, to both programs alike.
function expectSameBits(args, expectedStatus, input = '') {
  const native = run(kNative, args, input);
  const wasm = run(kWasm, args, input);
  const what = `${args.join(' ')} (seed ${kSeed})`;
  assert.equal(native.status, expectedStatus, `native ${what}: ${native.stderr}`);
  assert.equal(wasm.status, native.status, `web build ${what}: ${wasm.stderr}`);
  assert.ok(wasm.stdout.equals(native.stdout), `different bytes for ${what}`);
  assert.equal(wasm.stderr, native.stderr, `different reports for ${what}`);
  return native.stdout.toString();
}

// A stop's report, the same from both, on standard error while the CSV goes
// to standard output, which then holds nothing.
function expectSameStop(args, expectedStatus) {
  assert.equal(expectSameBits(args, expectedStatus), '');
  return run(kNative, args, '').stderr;
}

test('random barriers and parameters give the native CSV byte for byte', () => {
  const next = random(kSeed);
  for (let n = 0; n < 12; ++n) {
    const openShare = [0.05, 0.3, 0.7, 1][n % 4];
    let text = '';
    for (let row = 0; row < 20; ++row) {
      for (let column = 0; column < 20; ++column) text += next() < openShare ? '.' : '#';
      text += '\n';
    }
    if (!text.includes('.')) text = '.' + text.slice(1);
    // Wavelengths from well below a cell to far above the barrier, written
    // as the prompt takes them.
    const wavelength = (10 ** (next() * 3.5 - 1)).toPrecision(1 + Math.floor(next() * 6));
    const distance = (1 + next() * 149).toFixed(Math.floor(next() * 4));
    const csv = expectSameBits(['--wavelength', wavelength, '--distance', distance,
      '--aperture', '-', '--field', '-'], 0, text);
    assert.equal(csv.split('\n').length, 1 + 100 * 100 + 1);
  }
});

test('the intensity model gives the native CSV byte for byte', () => {
  // Its doubles come from basic operations alone, so the page's CSV is the
  // renderer's.
  const next = random(kSeed + 1);
  for (let n = 0; n < 6; ++n) {
    let text = '';
    for (let row = 0; row < 20; ++row) {
      for (let column = 0; column < 20; ++column) text += next() < 0.3 ? '.' : '#';
      text += '\n';
    }
    const wavelength = (10 ** (next() * 3 - 0.5)).toPrecision(3);
    const distance = (next() * 120).toFixed(1);
    const csv = expectSameBits(['--wavelength', wavelength, '--distance', distance,
      '--aperture', '-', '--model', 'intensity', '--field', '-'], 0, text);
    assert.ok(csv.startsWith('i,j,intensity,percent\n1,1,'), csv.slice(0, 60));
    assert.equal(csv.split('\n').length, 1 + 100 * 100 + 1);
  }
});

test('the stops: the same report and status', () => {
  // Overflow mid-way: the phase overflows only for the farther points
  // (about 6400 dots are drawn first).
  assert.equal(expectSameStop(['--wavelength', '3e-36', '--distance', '20', '--preset', 'pinhole',
    '--field', '-'], 205), 'Runtime error 205 at 0004:0008.\r\n');
  assert.equal(expectSameStop(['--wavelength', '100', '--distance', '2e19', '--preset', 'ring',
    '--field', '-'], 205), 'Runtime error 205 at 0004:0001.\r\n');
  assert.equal(expectSameStop(['--wavelength', '0', '--distance', '50', '--preset', 'double-slit',
    '--field', '-'], 200), 'Runtime error 200 at 0004:0007.\r\n');
  assert.equal(expectSameStop(['--wavelength', '100', '--distance', '50', '--preset', 'closed',
    '--field', '-'], 200), 'Runtime error 200 at 0005:0002.\r\n');
});
