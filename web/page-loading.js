// The page's loading of the program: its JavaScript and its compiled
// WebAssembly, once for every run, and the driver file it reads; what goes
// wrong said in words a user can act on.

// What went wrong while loading the simulator, in words a user can act on.
export class LoadProblem extends Error {}
async function fetchOk(name, again) {
  let response;
  try {
    // A retry asks the server again rather than a cache.
    response = await fetch(name,
      { credentials: 'same-origin', cache: again ? 'reload' : 'default' });
  } catch {
    throw new LoadProblem(`${name}: network`);
  }
  if (!response.ok) throw new LoadProblem(`${name}: file not found (${response.status})`);
  return response;
}
// The program's JavaScript, when its script tag could not load it.
function loadScript(name) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = `${name}?retry=${Date.now()}`;
    script.onload = resolve;
    script.onerror = () => reject(new LoadProblem(`${name}: file not found or network`));
    document.head.append(script);
  });
}
// Loaded once and shared by every run: the compiled program; loaded
// afresh after a failure.
export async function load(again) {
  if (typeof createDiffraction !== 'function') await loadScript('diffraction.js');
  const wasm = await fetchOk('diffraction.wasm', again);
  let module;
  try {
    module = await (WebAssembly.compileStreaming
      ? WebAssembly.compileStreaming(wasm.clone()).catch(async () =>
        WebAssembly.compile(await wasm.arrayBuffer()))
      : WebAssembly.compile(await wasm.arrayBuffer()));
  } catch {
    throw new LoadProblem('diffraction.wasm: the file is damaged');
  }
  return { module };
}
// The driver file by the name the program gives, fetched once it is
// there. Without it the program runs all the same, and ends as it ends
// natively: the graphics message after the prompts, status 1.
const driverFiles = new Map();
export function driverFile(name) {
  if (!driverFiles.has(name)) {
    driverFiles.set(name, fetch(name, { credentials: 'same-origin' })
      .then((response) => (response.ok ? response.arrayBuffer() : null))
      .catch(() => null)
      .then((bytes) => {
        if (!bytes) driverFiles.delete(name);
        return bytes && new Uint8Array(bytes);
      }));
  }
  return driverFiles.get(name);
}
