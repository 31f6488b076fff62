// The page's loading of the program: its compiled WebAssembly, once for
// every run, and the driver file it reads; what goes wrong said in words a
// user can act on. The program's JavaScript comes in the Run view's script.
import { fetchFile, LoadProblem } from './page-files.js';

export { LoadProblem };

// Loaded once and shared by every run: the compiled program; loaded
// afresh after a failure.
export async function load(again) {
  const wasm = await fetchFile('diffraction.wasm', { again });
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
    driverFiles.set(name, fetchFile(name)
      .then((response) => response.arrayBuffer())
      .catch(() => null)
      .then((bytes) => {
        if (!bytes) driverFiles.delete(name);
        return bytes && new Uint8Array(bytes);
      }));
  }
  return driverFiles.get(name);
}
