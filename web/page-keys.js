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
// save, full screen, the developer tools, and moving between pages and tabs
// (Alt+Left and Alt+Right, Ctrl+PageUp and Ctrl+PageDown; Ctrl with D
// bookmark, H history, J downloads, T, W and N a tab or window). They decide
// no cell. So in the page the line editor's recall keys, Ctrl+D and Ctrl+F,
// are the browser's; its Ctrl+H is the Backspace key.
const kBrowserFunctionKeys = new Set(['F5', 'F6', 'F11', 'F12']);
const kBrowserCtrlLetters = new Set(['r', 'l', 'f', 'p', 's', 'd', 'h', 'j', 't', 'w', 'n']);
// With Shift too: reload, reopen a closed tab, close the window, a private window.
const kBrowserCtrlShiftLetters = new Set(['r', 't', 'w', 'n']);
const kZoomKeys = new Set(['=', '+', '-', '0']);
const kZoomCodes = new Set([
  'Equal', 'Minus', 'Digit0', 'NumpadAdd', 'NumpadSubtract', 'Numpad0',
]);
const kHistoryKeys = new Set(['ArrowLeft', 'ArrowRight']);
const kTabKeys = new Set(['PageUp', 'PageDown']);
export function isBrowserKey(event) {
  if (kBrowserFunctionKeys.has(event.key)) return true;
  const altGraph = event.getModifierState('AltGraph');
  if (event.altKey && !event.ctrlKey && !event.shiftKey && !altGraph &&
      kHistoryKeys.has(event.key)) {
    return true;
  }
  const ctrl = event.ctrlKey && !event.altKey && !altGraph;
  if (!ctrl) return false;
  if (kZoomKeys.has(event.key) || kZoomCodes.has(event.code)) return true;
  if (kTabKeys.has(event.key)) return true;
  const letter = /^[a-z]$/i.test(event.key) ? event.key.toLowerCase()
    : /^Key[A-Z]$/.test(event.code) ? event.code.slice(3).toLowerCase() : '';
  if (!kBrowserCtrlLetters.has(letter)) return false;
  // Ctrl+Shift with the other letters is the program's.
  return !event.shiftKey || kBrowserCtrlShiftLetters.has(letter);
}
// Alt+Enter is kept from the program: it moves the focus out of the simulator.
export function isLeaveKey(event) {
  return event.key === 'Enter' && event.altKey && !event.ctrlKey && !event.shiftKey;
}
// Shift+Tab is the browser's: it moves the focus back, to the views' tabs.
export function isBackTabKey(event) {
  return event.key === 'Tab' && event.shiftKey && !event.ctrlKey && !event.altKey;
}

