// The page's build steps that need JavaScript, run by the web build under
// Node.js with nothing but Node's own modules:
//
//   node page_build.mjs bundle OUT ENTRY.js [--search DIR]... [--first FILE]...
//     One classic script from the ES module ENTRY.js and every module it
//     imports, each in a scope of its own, in an order where a module comes
//     after those it imports; the --first files (classic scripts, such as
//     emscripten's glue) go before them as they are. A page opened as a
//     file loads classic scripts, never modules.
//   node page_build.mjs embed OUT NAME FILE [--text]
//     A classic script that hands the bytes of FILE (or its text) to the
//     page as NAME: how a page opened as a file gets what it cannot fetch.
//
// The modules are the page's own, written to a plain subset that is checked
// here: static imports of relative names (`import { a, b as c } from`,
// `import * as n from`), exports of declarations (`export const`, `function`,
// `async function`, `class`) and `export { a, b as c }`. Anything else is an
// error that names the file and line, so the bundle never differs silently
// from the modules.
import { existsSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { basename, dirname, resolve } from 'node:path';

class BuildError extends Error {}

function lineOf(text, index) {
  return text.slice(0, index).split('\n').length;
}

// The module's imports and exports, and its text without their keywords.
function parseModule(path, text) {
  const imports = [];
  const exports = [];
  const fail = (index, what) => {
    throw new BuildError(`${path}:${lineOf(text, index)}: ${what}`);
  };
  for (const pattern of [/\bimport\s*\(/g, /\bimport\.meta\b/g, /^export\s+default\b/gm,
    /^export\s+(let|var)\b/gm, /^export\s*\*/gm, /^export\s*\{[^}]*\}\s*from\b/gm]) {
    const found = pattern.exec(text);
    if (found) fail(found.index, `"${found[0].trim()}" is not in what the page's bundles take`);
  }
  let body = text.replace(/^import\s+([\s\S]*?)\s+from\s+'([^']+)';[ \t]*$/gm,
    (whole, what, from, index) => {
      if (!from.startsWith('./')) fail(index, `import from "${from}": only the page's own files`);
      const star = /^\*\s+as\s+([\w$]+)$/.exec(what.trim());
      const named = /^\{([\s\S]*)\}$/.exec(what.trim());
      if (star) {
        imports.push({ from, namespace: star[1] });
      } else if (named) {
        const names = named[1].split(',').map((s) => s.trim()).filter(Boolean).map((entry) => {
          const parts = /^([\w$]+)(?:\s+as\s+([\w$]+))?$/.exec(entry);
          if (!parts) fail(index, `import "${entry}" is not a name`);
          return { name: parts[1], local: parts[2] ?? parts[1] };
        });
        imports.push({ from, names });
      } else {
        fail(index, `import ${what.trim()}: only named or namespace imports`);
      }
      // Keeps the module's line numbers.
      return '\n'.repeat(whole.split('\n').length - 1);
    });
  if (/^import\b/m.test(body)) fail(body.search(/^import\b/m), 'an import the bundle cannot read');
  body = body.replace(/^export\s+((?:async\s+)?function\*?|class|const)\s+([\w$]+)/gm,
    (whole, kind, name, index) => {
      if (kind === 'const' && /^export\s+const\s+[\w$]+\s*,/.test(text.slice(index))) {
        fail(index, 'one name for each exported const');
      }
      exports.push({ name, local: name });
      return `${kind} ${name}`;
    });
  body = body.replace(/^export\s*\{([^}]*)\};?/gm, (whole, list, index) => {
    for (const entry of list.split(',').map((s) => s.trim()).filter(Boolean)) {
      const parts = /^([\w$]+)(?:\s+as\s+([\w$]+))?$/.exec(entry);
      if (!parts) fail(index, `export "${entry}" is not a name`);
      exports.push({ name: parts[2] ?? parts[1], local: parts[1] });
    }
    return '\n'.repeat(whole.split('\n').length - 1);
  });
  if (/^export\b/m.test(body)) fail(body.search(/^export\b/m), 'an export the bundle cannot read');
  return { imports, exports, body };
}

function findModule(name, from, search) {
  for (const dir of [dirname(from), ...search]) {
    const path = resolve(dir, name);
    if (existsSync(path)) return path;
  }
  throw new BuildError(`${from}: imports ${name}, found in none of ${[dirname(from), ...search]}`);
}

function bundle(entry, search, first) {
  const modules = new Map();  // path -> parsed, in the order they are ready
  const visiting = new Set();
  const visit = (path) => {
    if (modules.has(path)) return;
    if (visiting.has(path)) throw new BuildError(`${path}: imports itself through others`);
    visiting.add(path);
    const parsed = parseModule(path, readFileSync(path, 'utf8'));
    for (const item of parsed.imports) item.path = findModule(item.from, path, search);
    for (const item of parsed.imports) visit(item.path);
    visiting.delete(path);
    modules.set(path, parsed);
  };
  visit(resolve(entry));
  const scopeName = new Map([...modules.keys()].map((path, k) =>
    [path, `module${k}_${basename(path, '.js').replace(/[^\w$]/g, '_')}`]));
  let text = `// Written by the page's build from ${basename(entry)} and what it imports; ` +
    'do not edit.\n';
  for (const file of first) text += `${readFileSync(file, 'utf8').trimEnd()}\n`;
  text += '(() => {\n\'use strict\';\n';
  for (const [path, parsed] of modules) {
    const exported = parsed.exports.map(({ name, local }) =>
      (name === local ? name : `${name}: ${local}`));
    let head = '';
    for (const item of parsed.imports) {
      const source = modules.get(item.path);
      if (item.namespace) {
        head += `const ${item.namespace} = ${scopeName.get(item.path)};\n`;
        continue;
      }
      for (const { name } of item.names) {
        if (!source.exports.some((e) => e.name === name)) {
          throw new BuildError(`${path}: imports ${name}, which ${item.from} does not export`);
        }
      }
      const list = item.names.map(({ name, local }) => (name === local ? name : `${name}: ${local}`));
      head += `const { ${list.join(', ')} } = ${scopeName.get(item.path)};\n`;
    }
    text += `// ${basename(path)}\nconst ${scopeName.get(path)} = (() => {\n${head}` +
      `${parsed.body.trimEnd()}\nreturn { ${exported.join(', ')} };\n})();\n`;
  }
  return `${text}})();\n`;
}

function embed(name, file, asText) {
  const bytes = readFileSync(file);
  const value = asText ? JSON.stringify(bytes.toString('utf8')) : `'${bytes.toString('base64')}'`;
  return `// ${basename(file)} for a page opened as a file, written by the page's build.\n` +
    `(window.diffractionEmbedded ??= {})[${JSON.stringify(name)}] = ` +
    `{ ${asText ? 'text' : 'base64'}: ${value} };\n`;
}

// Written beside, then renamed over: an interrupted build leaves no half file.
function writeOutput(path, text) {
  const partial = `${path}.partial`;
  writeFileSync(partial, text);
  renameSync(partial, path);
}

function options(args, name) {
  const values = [];
  for (let k = 0; k < args.length; ++k) {
    if (args[k] === name) values.push(args[++k]);
  }
  return values;
}

const [command, ...args] = process.argv.slice(2);
try {
  if (command === 'bundle' && args.length >= 2) {
    writeOutput(args[0], bundle(args[1], options(args, '--search'), options(args, '--first')));
  } else if (command === 'embed' && args.length >= 3) {
    writeOutput(args[0], embed(args[1], args[2], args.includes('--text')));
  } else {
    process.stderr.write('usage: page_build.mjs bundle OUT ENTRY [--search DIR]... ' +
      '[--first FILE]...\n       page_build.mjs embed OUT NAME FILE [--text]\n');
    process.exit(2);
  }
} catch (error) {
  if (!(error instanceof BuildError)) throw error;
  process.stderr.write(`page_build: ${error.message}\n`);
  process.exit(1);
}
