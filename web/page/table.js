// The entries table: a real table whose body holds only the rows in view
// (and a few beyond), between two spacer rows as tall as the rows left
// out, so that 32767 entries scroll as one list and any keystroke lays out
// a few dozen rows. Sorting, filtering and the selection work on arrays of
// entry indices.
/* global entryPattern */
'use strict';

const kOverscan = 8;

class EntryTable {
  constructor({ table, scroller, onOpen, onSelection, renderRow }) {
    this.table = table;
    this.scroller = scroller;
    this.body = table.tBodies[0];
    this.onOpen = onOpen;
    this.onSelection = onSelection;
    this.renderRow = renderRow;
    this.rowHeight = 32;
    this.lib = null;
    this.shown = new Int32Array(0);   // entry indices, in the order shown
    this.selected = new Set();        // entry indices
    this.active = 0;                  // position in `shown`
    this.anchor = 0;
    this.sortKey = 'number';
    this.sortDescending = false;
    this.query = '';
    this.first = -1;
    this.last = -1;
    this.framePending = false;
    scroller.addEventListener('scroll', () => this.schedule());
    this.body.addEventListener('click', (event) => this.click(event));
    this.body.addEventListener('dblclick', (event) => {
      const row = event.target.closest('tr[data-index]');
      if (row && !event.target.closest('button')) this.onOpen(Number(row.dataset.index));
    });
    // Keys reach the scroller too when the focused row has scrolled out
    // of the rows laid out.
    scroller.addEventListener('keydown', (event) => this.key(event));
    for (const th of table.tHead.rows[0].cells) {
      const button = th.querySelector('button');
      if (button) button.addEventListener('click', () => this.sortBy(th.dataset.key));
    }
  }

  show(lib) {
    this.lib = lib;
    this.selected.clear();
    this.active = 0;
    this.anchor = 0;
    this.sortKey = 'number';
    this.sortDescending = false;
    this.query = '';
    this.refilter();
    this.scroller.scrollTop = 0;
    this.render(true);
  }

  // The order of every entry by the sort key, then the filter over it.
  refilter() {
    const lib = this.lib;
    const n = lib ? lib.count : 0;
    const order = this.orderOf(this.sortKey);
    const match = this.matcher(this.query);
    const shown = new Int32Array(n);
    let count = 0;
    for (let k = 0; k < n; ++k) {
      const i = order[this.sortDescending ? n - 1 - k : k];
      if (!match || match(i)) shown[count++] = i;
    }
    this.shown = shown.subarray(0, count);
    this.active = Math.min(this.active, Math.max(0, count - 1));
    this.table.dataset.rows = String(count);
    for (const th of this.table.tHead.rows[0].cells) {
      if (!th.dataset.key) continue;
      if (th.dataset.key === this.sortKey) {
        th.setAttribute('aria-sort', this.sortDescending ? 'descending' : 'ascending');
      } else {
        th.removeAttribute('aria-sort');
      }
    }
  }

  orderOf(key) {
    const lib = this.lib;
    lib.orders ??= {};
    if (lib.orders[key]) return lib.orders[key];
    const n = lib.count;
    const order = new Int32Array(n);
    for (let i = 0; i < n; ++i) order[i] = i;
    // The entries come in their numbers' order.
    if (key === 'number') {
      lib.orders[key] = order;
      return order;
    }
    const columns = {
      number: lib.numbers, driverLength: lib.driverLength, bodyLength: lib.bodyLength,
      bodyOffset: lib.bodyOffset,
    };
    if (columns[key]) {
      const values = columns[key];
      order.sort((a, b) => values[a] - values[b] || a - b);
    } else {
      const values = key === 'name' ? lib.names : key === 'shortText' ? lib.shortTexts
        : key === 'longText' ? lib.longTexts : lib.problemTexts;
      order.sort((a, b) => (values[a] < values[b] ? -1 : values[a] > values[b] ? 1 : a - b));
    }
    lib.orders[key] = order;
    return order;
  }

  // A query with a wildcard is an entry pattern, as -e takes it, over the
  // names; any other text is looked for in the names and the texts, in
  // either case.
  matcher(query) {
    const lib = this.lib;
    const text = query.replace(/^-e\s*/, '');
    if (text.trim() === '') return null;
    if (/[*?[\\]/.test(text)) {
      const pattern = entryPattern(text);
      this.patternError = pattern ? '' : 'not a complete pattern';
      if (pattern) return (i) => pattern.test(lib.names[i]);
    }
    this.patternError = '';
    lib.haystacks ??= lib.names.map((name, i) =>
      `${name}\u0001${lib.shortTexts[i]}\u0001${lib.longTexts[i]}`.toLowerCase());
    const needle = text.toLowerCase();
    return (i) => lib.haystacks[i].includes(needle);
  }

  filter(query) {
    this.query = query;
    const before = this.shown[this.active];
    this.refilter();
    const at = this.shown.indexOf(before);
    this.active = at >= 0 ? at : 0;
    this.scroller.scrollTop = 0;
    this.render(true);
  }

  sortBy(key) {
    if (!this.lib) return;
    if (this.sortKey === key) {
      this.sortDescending = !this.sortDescending;
    } else {
      this.sortKey = key;
      this.sortDescending = false;
    }
    this.refilter();
    this.active = 0;
    this.scroller.scrollTop = 0;
    this.render(true);
  }

  schedule() {
    if (this.framePending) return;
    this.framePending = true;
    requestAnimationFrame(() => {
      this.framePending = false;
      this.render(false);
    });
  }

  // Lays out the rows in view; `force` after the rows' content changed.
  render(force) {
    const measured = this.body.querySelector('tr[data-index]');
    if (measured && measured.offsetHeight > 0) this.rowHeight = measured.offsetHeight;
    const head = this.table.tHead.offsetHeight;
    const top = Math.max(0, this.scroller.scrollTop - head);
    const visible = Math.ceil(this.scroller.clientHeight / this.rowHeight) + 1;
    const count = this.shown.length;
    const first = Math.max(0, Math.floor(top / this.rowHeight) - kOverscan);
    const last = Math.min(count, first + visible + 2 * kOverscan);
    if (!force && first === this.first && last === this.last) return;
    const hadFocus = document.activeElement === this.scroller ||
      (this.body.contains(document.activeElement) &&
       document.activeElement.matches('tr[data-index]'));
    this.first = first;
    this.last = last;
    const rows = [];
    const spacer = (height) => {
      const tr = document.createElement('tr');
      tr.className = 'spacer';
      tr.setAttribute('aria-hidden', 'true');
      const td = document.createElement('td');
      td.colSpan = 9;
      tr.style.height = `${height}px`;
      tr.append(td);
      return tr;
    };
    rows.push(spacer(first * this.rowHeight));
    for (let k = first; k < last; ++k) {
      const index = this.shown[k];
      const tr = this.renderRow(index);
      tr.dataset.index = String(index);
      tr.dataset.position = String(k);
      tr.setAttribute('aria-rowindex', String(k + 2));
      tr.setAttribute('aria-selected', this.selected.has(index) ? 'true' : 'false');
      tr.tabIndex = k === this.active ? 0 : -1;
      rows.push(tr);
    }
    rows.push(spacer((count - last) * this.rowHeight));
    this.body.replaceChildren(...rows);
    this.table.setAttribute('aria-rowcount', String(count + 1));
    if (hadFocus) this.focusActive(false);
  }

  rowAt(position) {
    return this.body.querySelector(`tr[data-position="${position}"]`);
  }

  // Brings the active row into view and gives it the focus.
  focusActive(scroll = true) {
    if (this.shown.length === 0) return;
    if (scroll) {
      const head = this.table.tHead.offsetHeight;
      const top = this.active * this.rowHeight + head;
      const view = this.scroller;
      if (top - head < view.scrollTop) view.scrollTop = top - head;
      else if (top + this.rowHeight > view.scrollTop + view.clientHeight) {
        view.scrollTop = top + this.rowHeight - view.clientHeight;
      }
      this.render(false);
    }
    for (const tr of this.body.querySelectorAll('tr[tabindex="0"]')) tr.tabIndex = -1;
    const row = this.rowAt(this.active);
    if (row) {
      row.tabIndex = 0;
      row.focus({ preventScroll: true });
    } else {
      this.scroller.focus({ preventScroll: true });
    }
  }

  setSelected(indices, on) {
    for (const i of indices) {
      if (on) this.selected.add(i); else this.selected.delete(i);
    }
    for (const tr of this.body.querySelectorAll('tr[data-index]')) {
      tr.setAttribute('aria-selected', this.selected.has(Number(tr.dataset.index)) ? 'true' : 'false');
    }
    this.onSelection(this.selected);
  }

  range(from, to) {
    const [a, b] = from < to ? [from, to] : [to, from];
    return Array.from(this.shown.subarray(a, b + 1));
  }

  click(event) {
    const row = event.target.closest('tr[data-index]');
    if (!row || event.target.closest('button')) return;
    const position = Number(row.dataset.position);
    const index = Number(row.dataset.index);
    if (event.shiftKey) {
      this.selected.clear();
      this.setSelected(this.range(this.anchor, position), true);
    } else if (event.ctrlKey || event.metaKey || event.target.closest('td.select')) {
      this.setSelected([index], !this.selected.has(index));
      this.anchor = position;
    } else {
      this.selected.clear();
      this.setSelected([index], true);
      this.anchor = position;
    }
    this.active = position;
    this.focusActive(false);
  }

  key(event) {
    const row = event.target.closest('tr[data-index]');
    if (event.target !== this.scroller && event.target !== row) return;
    const count = this.shown.length;
    const page = Math.max(1, Math.floor(this.scroller.clientHeight / this.rowHeight) - 1);
    const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page,
      Home: -count, End: count };
    if (event.key in moves) {
      event.preventDefault();
      const to = Math.max(0, Math.min(count - 1, this.active + moves[event.key]));
      if (event.shiftKey) {
        this.selected.clear();
        this.setSelected(this.range(this.anchor, to), true);
      } else {
        this.anchor = to;
      }
      this.active = to;
      this.focusActive(true);
    } else if (event.key === ' ') {
      event.preventDefault();
      const index = this.shown[this.active];
      this.setSelected([index], !this.selected.has(index));
      this.anchor = this.active;
    } else if (event.key === 'Enter') {
      event.preventDefault();
      this.onOpen(this.shown[this.active]);
    } else if (event.key === 'a' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      this.setSelected(this.shown, true);
    }
  }
}
