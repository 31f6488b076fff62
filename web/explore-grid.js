// The barrier as an ARIA grid of 20 by 20 cells: one tab stop (the cell
// last moved to), the arrow keys, Home and End move, Space and Enter
// toggle; a click toggles a cell and a drag sets every cell it crosses to
// what its first cell became. Each cell is named "column A row B" and its
// pressed state is its being open.
import { cellIndex, kSize } from './explore-setup.js';

// `edit(change, since, remember)` applies a change of setup.cells made by
// the grid: `since` is the input's time, `remember` false for the later
// cells of one drag, which undo together with its first.
export function createBarrierGrid(grid, setup, edit) {
  const buttons = [];
  let focused = 0;
  for (let row = 1; row <= kSize; ++row) {
    const line = document.createElement('div');
    line.setAttribute('role', 'row');
    for (let column = 1; column <= kSize; ++column) {
      const holder = document.createElement('div');
      holder.setAttribute('role', 'gridcell');
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'cell';
      button.tabIndex = -1;
      button.setAttribute('aria-label', `column ${column} row ${row}`);
      button.dataset.index = String(cellIndex(column, row));
      holder.append(button);
      line.append(holder);
      buttons[cellIndex(column, row)] = button;
    }
    grid.append(line);
  }

  function show() {
    setup.cells.forEach((open, index) => {
      buttons[index].setAttribute('aria-pressed', open ? 'true' : 'false');
      buttons[index].tabIndex = index === focused ? 0 : -1;
    });
  }

  const cellOf = (target) => target?.closest?.('button.cell') ?? null;
  const toggle = (index, since) => edit(() => {
    setup.cells[index] = !setup.cells[index];
  }, since, true);

  let dragValue = null;
  grid.addEventListener('pointerdown', (event) => {
    const button = cellOf(event.target);
    if (!button || event.button !== 0) return;
    event.preventDefault();
    const index = Number(button.dataset.index);
    dragValue = !setup.cells[index];
    focused = index;
    grid.setPointerCapture?.(event.pointerId);
    edit(() => {
      setup.cells[index] = dragValue;
    }, event.timeStamp, true);
    button.focus();
  });
  grid.addEventListener('pointermove', (event) => {
    if (dragValue === null) return;
    const button = cellOf(document.elementFromPoint(event.clientX, event.clientY));
    if (!button) return;
    const index = Number(button.dataset.index);
    if (setup.cells[index] === dragValue) return;
    const value = dragValue;
    edit(() => {
      setup.cells[index] = value;
    }, event.timeStamp, false);
  });
  const endDrag = () => {
    dragValue = null;
  };
  grid.addEventListener('pointerup', endDrag);
  grid.addEventListener('pointercancel', endDrag);
  // A click without a pointer (Enter on a cell, assistive technology)
  // toggles the cell.
  grid.addEventListener('click', (event) => {
    const button = cellOf(event.target);
    if (!button || event.detail !== 0) return;
    focused = Number(button.dataset.index);
    toggle(focused, event.timeStamp);
  });
  grid.addEventListener('keydown', (event) => {
    const button = cellOf(event.target);
    if (!button) return;
    const index = Number(button.dataset.index);
    let column = Math.floor(index / kSize) + 1;
    let row = (index % kSize) + 1;
    const moves = {
      ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1],
    };
    if (moves[event.key]) {
      column = Math.min(kSize, Math.max(1, column + moves[event.key][0]));
      row = Math.min(kSize, Math.max(1, row + moves[event.key][1]));
    } else if (event.key === 'Home') {
      column = 1;
    } else if (event.key === 'End') {
      column = kSize;
    } else if (event.key === ' ') {
      event.preventDefault();
      toggle(index, event.timeStamp);
      return;
    } else {
      return;
    }
    event.preventDefault();
    focused = cellIndex(column, row);
    show();
    buttons[focused].focus();
  });
  // Space toggles on its key press alone, not again when a button's key
  // release would click it.
  grid.addEventListener('keyup', (event) => {
    if (event.key === ' ') event.preventDefault();
  });

  return { show };
}
