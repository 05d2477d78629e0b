// An entry opened: its 80 directory bytes field by field (the last 64 are
// the driver file's own header), and its body as a hex dump beside its
// code page 437 text; and two libraries compared, entry by entry.
/* global hexOf, hexDumpLines, cp437Glyphs, fileNameOf */
'use strict';

// The directory entry: 80 bytes, little-endian.
const kEntryFields = [
  { at: 0, length: 8, name: 'Driver name', value: (lib, i, b) => `${cp437Glyphs(b.subarray(0, 8))} (cleaned: ${lib.names[i]})` },
  { at: 8, length: 4, name: 'Body offset', value: (lib, i) => String(lib.bodyOffset[i]) },
  { at: 12, length: 4, name: 'Reserved', value: () => '' },
  { at: 16, length: 2, name: 'Driver length', value: (lib, i) => String(lib.driverLength[i]) },
  { at: 18, length: 4, name: 'Carried field (4 bytes)', value: (lib, i, b) => String(view(b).getUint32(18, true)) },
  { at: 22, length: 2, name: 'Carried field (2 bytes)', value: (lib, i, b) => String(view(b).getUint16(22, true)) },
  { at: 24, length: 16, name: 'Short text', value: (lib, i) => lib.shortTexts[i] },
  { at: 40, length: 40, name: 'Long text', value: (lib, i) => lib.longTexts[i] },
];

function view(bytes) {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

// The entry's 80 bytes as the library holds them (zeros past its end, as
// drvlib reads them).
function entryBytes(lib, i) {
  const at = 4 + 80 * (lib.numbers[i] - 1);
  const bytes = new Uint8Array(80);
  if (at < lib.bytes.length) bytes.set(lib.bytes.subarray(at, Math.min(lib.bytes.length, at + 80)));
  return bytes;
}

// The body's bytes that the file holds.
function bodyBytes(lib, i) {
  const from = lib.bodyOffset[i];
  const length = lib.bodyLength[i];
  if (from < 0 || length <= 0 || from >= lib.bytes.length) return new Uint8Array(0);
  return lib.bytes.subarray(from, Math.min(lib.bytes.length, from + length));
}

function make(tag, properties = {}, text) {
  const made = document.createElement(tag);
  Object.assign(made, properties);
  if (text !== undefined) made.textContent = text;
  return made;
}

// One entry's pane; `other` (the same entry in the other library) marks
// the fields and the body lines that differ.
function entryPane(lib, i, { files, other, title }) {
  const pane = make('section', { className: 'view' });
  pane.dataset.library = lib.name;
  pane.dataset.number = String(lib.numbers[i]);
  pane.append(make('h3', {}, title ?? `${lib.name}: entry ${lib.numbers[i]} (${lib.names[i]})`));
  if (lib.problemTexts[i]) pane.append(make('p', { className: 'bad' }, lib.problemTexts[i]));
  const bytes = entryBytes(lib, i);
  const otherBytes = other ? entryBytes(other.lib, other.index) : null;

  const table = make('table', { className: 'fields' });
  table.append(make('caption', {}, `Directory entry: the 80 bytes at offset ${4 + 80 * (lib.numbers[i] - 1)}; ` +
    'bytes 16 to 79 are the driver file\'s 64-byte header'));
  const head = make('tr');
  for (const text of ['Entry', 'Header', 'Field', 'Bytes', 'Value']) head.append(make('th', { scope: 'col' }, text));
  table.append(make('thead'));
  table.tHead.append(head);
  const body = make('tbody');
  for (const field of kEntryFields) {
    const raw = bytes.subarray(field.at, field.at + field.length);
    const tr = make('tr');
    tr.dataset.field = field.name;
    if (otherBytes && hexOf(raw) !== hexOf(otherBytes.subarray(field.at, field.at + field.length))) {
      tr.className = 'diff';
    }
    const value = field.value(lib, i, bytes);
    tr.append(make('td', { className: 'number' }, String(field.at)),
      make('td', { className: 'number' }, field.at >= 16 ? String(field.at - 16) : ''),
      make('th', { scope: 'row' }, field.name),
      make('td', { className: 'hex' }, hexOf(raw)),
      make('td', { className: field.length >= 8 ? 'text' : '' }, value));
    body.append(tr);
  }
  table.append(body);
  pane.append(table);

  const data = bodyBytes(lib, i);
  const dumpTitle = make('p', {}, data.length === lib.bodyLength[i]
    ? `Body: ${data.length} bytes at offset ${lib.bodyOffset[i]}`
    : `Body: ${data.length} of ${Math.max(0, lib.bodyLength[i])} bytes in the file`);
  const pre = make('pre');
  pre.dataset.dump = 'body';
  const scroll = make('div', { className: 'scroll dump', tabIndex: 0 });
  scroll.setAttribute('role', 'region');
  scroll.setAttribute('aria-label', `Body of entry ${lib.numbers[i]}, hex and text`);
  scroll.append(pre);
  pane.append(dumpTitle, scroll);
  // The dump is laid out in slices of lines, so that the largest body a
  // driver may have (32703 bytes, 2044 lines) never holds the page up.
  const otherData = other ? bodyBytes(other.lib, other.index) : null;
  let at = 0;
  const generation = entryPane.generation;
  const slice = () => {
    if (generation !== entryPane.generation) return;
    const end = Math.min(data.length, at + 16 * 512);
    let lines = hexDumpLines(data, at, end);
    if (otherData) {
      lines = lines.map((line, k) => {
        const from = at + 16 * k;
        const mine = data.subarray(from, from + 16);
        const theirs = otherData.subarray(from, from + 16);
        return `${hexOf(mine) === hexOf(theirs) ? ' ' : '≠'} ${line}`;
      });
    }
    pre.append(`${lines.join('\n')}${end < data.length ? '\n' : ''}`);
    at = end;
    if (at < data.length) setTimeout(slice, 0); else pre.dataset.complete = 'yes';
  };
  if (data.length) slice(); else pre.dataset.complete = 'yes';

  const buttons = make('div', { className: 'bar' });
  for (const extension of ['DVR', 'COD']) {
    const name = fileNameOf(lib.names[i], extension);
    const button = make('button', { type: 'button', disabled: !(files && files.has(name)) },
      `Download ${name}`);
    button.dataset.download = name;
    button.dataset.slot = lib.slot;
    buttons.append(button);
  }
  pane.append(buttons);
  return pane;
}
// Bumped by each opening: the slices of the panes it replaces stop.
entryPane.generation = 0;

// Two libraries entry by entry: the entries of one name (in any case)
// are paired in the order they come; an entry without a partner is in
// one library only; a pair is identical, or differs in its 64-byte
// header, its body, or both.
function compareLibraries(a, b) {
  const key = (name) => name.replace(/[a-z]+/g, (s) => s.toUpperCase());
  const byName = new Map();
  for (let i = 0; i < b.count; ++i) {
    const k = key(b.names[i]);
    if (!byName.has(k)) byName.set(k, []);
    byName.get(k).push(i);
  }
  const same = (x, y) => x.length === y.length && x.every((v, k) => v === y[k]);
  const rows = [];
  const used = new Set();
  for (let i = 0; i < a.count; ++i) {
    const list = byName.get(key(a.names[i]));
    const j = list && list.length ? list.shift() : -1;
    if (j < 0) {
      rows.push({ name: a.names[i], a: i, b: -1, status: `only in ${a.label}` });
      continue;
    }
    used.add(j);
    const header = !same(entryBytes(a, i).subarray(16), entryBytes(b, j).subarray(16));
    const body = !same(bodyBytes(a, i), bodyBytes(b, j));
    const status = header && body ? 'header and body differ'
      : header ? 'header differs' : body ? 'body differs' : 'identical';
    rows.push({ name: a.names[i], a: i, b: j, status });
  }
  for (let j = 0; j < b.count; ++j) {
    if (!used.has(j)) rows.push({ name: b.names[j], a: -1, b: j, status: `only in ${b.label}` });
  }
  return rows;
}
