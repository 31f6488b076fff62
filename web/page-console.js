// The page's console area: the program's console bytes shown as a terminal
// shows them, and a log of the same text for screen readers.
const kConsoleLines = 400;

// The console area as a terminal shows the console's bytes: characters at
// the cursor, CR to the line's start, LF down a line, BS one left. Its
// text also goes to a log for screen readers, to which each write only
// adds: a line's new characters, or a new line.
export class ConsoleArea {
  constructor(view, log) {
    this.view = view;
    this.log = log;
    this.clear();
  }
  clear() {
    this.lines = [[]];
    this.row = 0;
    this.column = 0;
    this.decoder = new TextDecoder('utf-8');
    this.lastWritten = null;
    this.log.textContent = '';
    this.logLines = [];
    this.render();
  }
  write(bytes) {
    const text = this.decoder.decode(bytes, { stream: true });
    this.lastWritten = text;
    for (const ch of text) {
      if (ch === '\r') {
        this.column = 0;
      } else if (ch === '\n') {
        this.row += 1;
        if (this.row === this.lines.length) this.lines.push([]);
      } else if (ch === '\b') {
        this.column = Math.max(0, this.column - 1);
      } else if (ch >= ' ' && ch !== '\x7f') {
        const line = this.lines[this.row];
        while (line.length < this.column) line.push(' ');
        line[this.column] = ch;
        this.column += 1;
      }
    }
    const extra = this.lines.length - kConsoleLines;
    if (extra > 0) {
      this.lines.splice(0, extra);
      this.row -= extra;
      this.logLines.splice(0, extra).forEach((node) => node.parentNode.remove());
    }
    this.render();
  }
  // The text as shown, lines without trailing blanks.
  text() {
    return this.lines.map((line) => line.join('').trimEnd()).join('\n').trimEnd();
  }
  // What the console wrote last, without its line end: a stop's report or "^C".
  lastText() {
    return (this.lastWritten ?? '').replace(/[\r\n]+$/, '');
  }
  render() {
    const before = this.lines.slice(0, this.row).map((line) => line.join(''));
    const line = this.lines[this.row];
    const head = line.slice(0, this.column).join('').padEnd(this.column, ' ');
    const under = line[this.column] ?? ' ';
    const tail = line.slice(this.column + 1).join('');
    const after = this.lines.slice(this.row + 1).map((l) => l.join(''));
    this.view.textContent = '';
    const text = (s) => document.createTextNode(s);
    this.view.append(text(before.length ? before.join('\n') + '\n' : ''), text(head));
    const cursor = document.createElement('span');
    cursor.className = 'cursor';
    cursor.textContent = under;
    this.view.append(cursor, text(tail + (after.length ? '\n' + after.join('\n') : '')));
    this.view.scrollTop = this.view.scrollHeight;
    this.renderLog();
  }
  // A line that only grew gets its new characters appended; a line edited
  // back (Backspace, Escape) is rewritten, that line alone.
  renderLog() {
    this.lines.forEach((line, index) => {
      const shown = line.join('').trimEnd();
      let node = this.logLines[index];
      if (!node) {
        if (!shown) return;
        for (let missing = this.logLines.length; missing <= index; ++missing) {
          const element = document.createElement('div');
          const lineText = document.createTextNode('');
          element.append(lineText);
          this.log.append(element);
          this.logLines.push(lineText);
        }
        node = this.logLines[index];
      }
      if (node.data === shown) return;
      if (shown.startsWith(node.data)) {
        node.appendData(shown.slice(node.data.length));
      } else {
        node.data = shown;
      }
    });
  }
}
