// Texts the page gives the program: strings passed to its exports, a
// barrier text too long to be one, said with where it goes past the limit,
// and a number text the program's prompt would not read as it stands.
import { kLongestNumber } from './page-facts.js';

// A barrier file is 20 lines of 20 characters, at most 440 bytes with CR LF
// line ends; a text far longer is no barrier and never goes to the program.
export const kLongestBarrierText = 4096;

// The program's exports are called straight: its run is suspended in a
// wait meanwhile, and ccall would wait for the run's end. Null when the
// program has no room for the strings.
export function withStrings(program, strings, call) {
  const pointers = [];
  try {
    for (const text of strings) {
      const size = program.lengthBytesUTF8(text) + 1;
      const pointer = program._malloc(size);
      if (!pointer) return null;
      pointers.push(pointer);
      program.stringToUTF8(text, pointer, size);
    }
    return program.UTF8ToString(call(...pointers));
  } finally {
    pointers.forEach((pointer) => program._free(pointer));
  }
}

// Where in a text its byte number `limit` is, as "line:column".
function positionOfByte(text, limit) {
  let bytes = 0;
  let line = 1;
  let column = 1;
  for (const ch of text) {
    bytes += new TextEncoder().encode(ch).length;
    if (bytes > limit) break;
    if (ch === '\n') {
      line += 1;
      column = 1;
    } else {
      column += 1;
    }
  }
  return `${line}:${column}`;
}

export function tooLong(name, size, head) {
  return `${name}:${positionOfByte(head, kLongestBarrierText)}: the text goes on past ` +
    `${kLongestBarrierText} bytes (${size} in all), far longer than a barrier file ` +
    '(20 lines of 20 characters)';
}

// Why the program's prompt would not read `text` as the one number it is,
// or null when it would: the prompt reads a number up to the first space or
// control character and at most kLongestNumber characters of it, the rest
// being the next number; an empty line it skips, waiting for more.
export function whyNotOneNumber(what, text) {
  if (!/\S/.test(text)) return `the ${what} is empty, and the program's prompt waits for a number`;
  if (/[\s\x00-\x1f\x7f]/.test(text)) {
    return `the ${what} "${text.trim().slice(0, 40)}" is more than one word, which the ` +
      "program's prompt reads as two numbers";
  }
  if (/[^\x20-\x7e]/.test(text)) {
    return `the ${what} has a character that is no key of the program's keyboard`;
  }
  if (text.length > kLongestNumber) {
    return `the ${what} has ${text.length} characters, and the program's prompt reads at most ` +
      `${kLongestNumber} as one number (the rest as the next)`;
  }
  return null;
}
