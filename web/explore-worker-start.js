// Between the Explore module's glue (above, in the built worker script) and
// the worker's own code (below): a worker started from the page's embedded
// copy, in a page opened as a file, cannot fetch the module's WebAssembly,
// and has it as kEmbeddedWasm instead.
/* global createExplore, kEmbeddedWasm */
if (typeof kEmbeddedWasm === 'string') {
  const createFromFetched = createExplore;
  const binary = atob(kEmbeddedWasm);
  const wasmBinary = new Uint8Array(binary.length);
  for (let k = 0; k < binary.length; ++k) wasmBinary[k] = binary.charCodeAt(k);
  // eslint-disable-next-line no-global-assign
  createExplore = (options = {}) => createFromFetched({ wasmBinary, ...options });
}
