// The page's keys: a key press as the program's key source takes it in, and
// the keys that stay the browser's or move the focus out of the simulator.
export const kModifierKeys = new Set([
  'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'CapsLock', 'NumLock', 'Fn', 'Hyper',
  'Super', 'Dead', 'Process', 'Unidentified', 'Compose',
]);

// A key typed into the page, as the program's key source takes it in.
export function keyEvent(key, code, modifiers = {}) {
  return {
    key,
    code,
    shiftKey: !!modifiers.shift,
    ctrlKey: !!modifiers.ctrl,
    altKey: !!modifiers.alt,
    altGraph: !!modifiers.altGraph,
  };
}

// The browser's own keys: zoom, reload, the address bar, find, print,
// save, full screen and the developer tools. They decide no cell.
const kBrowserFunctionKeys = new Set(['F5', 'F6', 'F11', 'F12']);
const kBrowserCtrlLetters = new Set(['r', 'l', 'f', 'p', 's']);
const kZoomKeys = new Set(['=', '+', '-', '0']);
const kZoomCodes = new Set([
  'Equal', 'Minus', 'Digit0', 'NumpadAdd', 'NumpadSubtract', 'Numpad0',
]);
export function isBrowserKey(event) {
  if (kBrowserFunctionKeys.has(event.key)) return true;
  const ctrl = event.ctrlKey && !event.altKey && !event.getModifierState('AltGraph');
  if (!ctrl) return false;
  if (kZoomKeys.has(event.key) || kZoomCodes.has(event.code)) return true;
  const letter = /^[a-z]$/i.test(event.key) ? event.key.toLowerCase()
    : /^Key[A-Z]$/.test(event.code) ? event.code.slice(3).toLowerCase() : '';
  if (!kBrowserCtrlLetters.has(letter)) return false;
  // Ctrl+Shift+R reloads too; Ctrl+Shift with the others is the program's.
  return !event.shiftKey || letter === 'r';
}
// Alt+Enter is kept from the program: it moves the focus out of the simulator.
export function isLeaveKey(event) {
  return event.key === 'Enter' && event.altKey && !event.ctrlKey && !event.shiftKey;
}
