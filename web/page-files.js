// The page's files as either view gets them: fetched from the server that
// serves the page, or, for a page opened as a file (which may fetch nothing
// and start no worker from a file), from the copies the build embeds in
// scripts beside them (NAME.js for the file NAME, see page_build.mjs).
export const kOpenedAsFile = location.protocol === 'file:';

// What went wrong while loading a file, in words a user can act on.
export class LoadProblem extends Error {}

// A classic script of the page's folder, once; `again` loads it afresh.
const scripts = new Map();
export function loadScript(name, { again = false } = {}) {
  if (again || !scripts.has(name)) {
    scripts.set(name, new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = again ? `${name}?retry=${Date.now()}` : name;
      script.onload = resolve;
      script.onerror = () => {
        scripts.delete(name);
        reject(new LoadProblem(`${name}: file not found or network`));
      };
      document.head.append(script);
    }));
  }
  return scripts.get(name);
}

// The embedded copy of a file: { base64 } or { text }.
async function embeddedCopy(name, again) {
  await loadScript(`${name}.js`, { again });
  const copy = window.diffractionEmbedded?.[name];
  if (!copy) throw new LoadProblem(`${name}.js: not the page's copy of ${name}`);
  return copy;
}

function bytesOfBase64(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let k = 0; k < text.length; ++k) bytes[k] = text.charCodeAt(k);
  return bytes;
}

// A file's bytes as a Response (which WebAssembly.compileStreaming takes).
export async function fetchFile(name, { again = false } = {}) {
  if (kOpenedAsFile) {
    const { base64 } = await embeddedCopy(name, again);
    const type = name.endsWith('.wasm') ? 'application/wasm' : 'application/octet-stream';
    return new Response(bytesOfBase64(base64), { headers: { 'Content-Type': type } });
  }
  let response;
  try {
    // A retry asks the server again rather than a cache.
    response = await fetch(name, { credentials: 'same-origin', cache: again ? 'reload' : 'default' });
  } catch {
    throw new LoadProblem(`${name}: network`);
  }
  if (!response.ok) throw new LoadProblem(`${name}: file not found (${response.status})`);
  return response;
}

// A worker that runs the page's script `name`. Opened as a file, it is
// started from the embedded copies of the script and of its module's
// WebAssembly, `wasm` (the script takes it as kEmbeddedWasm); meanwhile
// what is posted to it waits, in order. An embedded copy that cannot be
// loaded is the worker's error, as a missing script is.
export function startWorker(name, wasm) {
  if (!kOpenedAsFile) return new Worker(name);
  const waiting = [];
  let worker = null;
  const handlers = { onmessage: null, onerror: null };
  const stand = {
    postMessage(message, transfer) {
      if (worker) worker.postMessage(message, transfer);
      else waiting.push([message, transfer]);
    },
    terminate() {
      worker?.terminate();
    },
  };
  for (const property of Object.keys(handlers)) {
    Object.defineProperty(stand, property, {
      get: () => handlers[property],
      set: (handler) => {
        handlers[property] = handler;
        if (worker) worker[property] = handler;
      },
    });
  }
  Promise.all([embeddedCopy(name), embeddedCopy(wasm)]).then(([script, module]) => {
    const source = `const kEmbeddedWasm = '${module.base64}';\n${script.text}`;
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    worker = new Worker(url);
    for (const property of Object.keys(handlers)) worker[property] = handlers[property];
    for (const [message, transfer] of waiting.splice(0)) worker.postMessage(message, transfer);
  }).catch((problem) => {
    const event = new ErrorEvent('error', { message: String(problem) });
    handlers.onerror?.(event);
  });
  return stand;
}
