// The page's build step that makes one classic script of the ES modules:
// what it bundles behaves as the modules do, and every form it does not take
// fails the build with the file and line, never a bundle that differs.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const kBuild = join(dirname(fileURLToPath(import.meta.url)), '..', 'page_build.mjs');

// Writes `files` into a fresh folder and bundles `entry` there.
function bundle(files, entry = 'main.js', extra = () => []) {
  const dir = mkdtempSync(join(tmpdir(), 'diffraction-page-build-'));
  try {
    for (const [name, text] of Object.entries(files)) writeFileSync(join(dir, name), text);
    const out = join(dir, 'out.js');
    const result = spawnSync(process.execPath, [kBuild, 'bundle', out, join(dir, entry), ...extra(dir)],
      { encoding: 'utf8' });
    let text = null;
    try {
      text = readFileSync(out, 'utf8');
    } catch {
      text = null;
    }
    return { status: result.status, stderr: result.stderr, text };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

test('a bundle runs as its modules: renamed, namespace and listed imports, each module once', () => {
  const { status, stderr, text } = bundle({
    'main.js': "import { twice as double, kBase } from './numbers.js';\n" +
      "import * as words from './words.js';\n" +
      "import {\n  counted,\n} from './count.js';\n" +
      'globalThis.result = [double(kBase), words.hello(), words.kName, counted()];\n',
    'numbers.js': "import { counted } from './count.js';\n" +
      'counted();\nexport const kBase = 21;\nexport function twice(x) { return 2 * x; }\n',
    'words.js': "const name = 'page';\nfunction greet() { return `hello ${name}`; }\n" +
      'export { greet as hello, name as kName };\n',
    'count.js': 'let count = 0;\nexport function counted() { count += 1; return count; }\n',
  });
  assert.equal(status, 0, stderr);
  const context = {};
  vm.runInNewContext(text, context);
  assert.equal(JSON.stringify(context.result), JSON.stringify([42, 'hello page', 'page', 2]));
});

test('what the bundle does not take fails the build with its file and line', () => {
  for (const [files, expected] of [
    [{ 'main.js': '\nexport default 1;\n' }, /main\.js:2: "export default"/],
    [{ 'main.js': 'const m = import(\'./x.js\');\n' }, /main\.js:1: "import\("/],
    [{ 'main.js': 'export let changing = 1;\n' }, /main\.js:1: "export let"/],
    [{ 'main.js': "import { a } from 'package';\n" }, /main\.js:1: import from "package"/],
    [{ 'main.js': "import a from './a.js';\n", 'a.js': 'export const a = 1;\n' },
      /main\.js:1: import a: only named or namespace imports/],
    [{ 'main.js': "import { b } from './a.js';\n", 'a.js': 'export const a = 1;\n' },
      /imports b, which \.\/a\.js does not export/],
    [{ 'main.js': "import { a } from './gone.js';\n" }, /imports \.\/gone\.js, found in none/],
    [{ 'main.js': "import { a } from './a.js';\nexport const b = a;\n",
      'a.js': "import { b } from './main.js';\nexport const a = b;\n" }, /imports itself/],
    [{ 'main.js': "export * from './a.js';\n", 'a.js': '' }, /main\.js:1: "export \*"/],
  ]) {
    const { status, stderr, text } = bundle(files);
    assert.equal(status, 1, JSON.stringify(files));
    assert.match(stderr, expected);
    assert.equal(text, null, 'no bundle is written');
  }
});

test('the classic scripts put first come before the modules, as they are', () => {
  const { status, stderr, text } = bundle({
    'main.js': 'globalThis.result = typeof fromGlue === "number" ? fromGlue + 1 : null;\n',
    'glue.js': 'var fromGlue = 41;\n',
  }, 'main.js', (dir) => ['--first', join(dir, 'glue.js')]);
  assert.equal(status, 0, stderr);
  const context = {};
  vm.runInNewContext(text, context);
  assert.equal(context.result, 42);
  // At the top level, as a classic script declares it.
  assert.equal(context.fromGlue, 41);
});
