// The page: opens a library, or two to compare (file input or drop),
// hands each to the worker and shows what its runs gave: the name, the
// verdict and every problem once, and the entries table; the listings,
// the driver and code-tail files and the zips are asked of the worker
// when the user takes them.
/* global drvlibWorkerSource, EntryTable, entryPane, compareLibraries,
   cp437Text, fileNameOf */
'use strict';

const $ = (id) => document.getElementById(id);
const input = $('library');
const drop = $('drop');
const status = $('status');
const progress = $('progress');
const errorBox = $('error');
const results = $('results');

const stageNames = {
  test: 'Checking the structure',
  table: 'Reading the directory',
  files: 'Writing the listings, drivers and code tails',
  zip: 'Making the zip',
};

let worker = null;
let workerUsed = false;  // a worker that has had a library is not reused
let openedAt = 0;        // when the first library's bytes went to the worker
const libs = {};         // slot ('a', 'b') -> the library shown
let expected = 0;        // libraries still to come from the worker
let ticket = 0;
const waiting = new Map();  // ticket -> what to do with the worker's answer

function element(tag, properties = {}, text) {
  const made = document.createElement(tag);
  Object.assign(made, properties);
  if (text !== undefined) made.textContent = text;
  return made;
}

function download(name, bytes, type = 'application/octet-stream') {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = element('a', { href: url, download: name });
  link.hidden = true;
  document.body.append(link);
  link.click();
  // The browser takes the file after this task: the link and its URL stay
  // a while.
  setTimeout(() => {
    link.remove();
    URL.revokeObjectURL(url);
  }, 60000);
}

function setState(state) {
  document.body.dataset.state = state;
}

function showProgress(stage, fraction) {
  progress.hidden = false;
  progress.value = fraction;
  status.textContent = `${stageNames[stage]}: ${Math.round(fraction * 100)} %`;
}

function endProgress(text) {
  progress.hidden = true;
  status.textContent = text;
}

function fail(text) {
  endProgress('');
  errorBox.textContent = text;
  setState('failed');
}

function ask(message, answer) {
  message.ticket = ++ticket;
  waiting.set(message.ticket, answer);
  worker.postMessage(message);
}

// A worker is started as the page loads, so that its module is compiled
// by the time a library is given; each library opened after the first
// gets a fresh one.
function startWorker() {
  if (worker && !workerUsed) {
    workerUsed = true;
    return;
  }
  if (worker) worker.terminate();
  workerUsed = true;
  waiting.clear();
  const url = URL.createObjectURL(
    new Blob([drvlibWorkerSource], { type: 'text/javascript' }));
  worker = new Worker(url);
  URL.revokeObjectURL(url);
  worker.onmessage = (event) => {
    const message = event.data;
    if (message.type === 'progress') {
      // The files written while the user looks are no wait of theirs.
      if (document.body.dataset.state === 'working') showProgress(message.stage, message.fraction);
    } else if (message.type === 'directory') {
      received(message);
    } else if (message.type === 'verdict') {
      verdictCame(message);
    } else if (message.type === 'files') {
      filesCame(message);
    } else if (message.type === 'error') {
      waiting.delete(message.ticket);
      fail(`drvlib could not open the file: ${message.message}`);
    } else if (waiting.has(message.ticket)) {
      const answer = waiting.get(message.ticket);
      waiting.delete(message.ticket);
      answer(message);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    fail(`drvlib's worker failed: ${event.message || 'unknown error'}`);
  };
}

// What the user gave: one file, two to compare, or something else, which
// is said in one line and leaves the page ready.
async function openFiles(files, entries = []) {
  const givenAt = performance.now();
  errorBox.textContent = '';
  const folder = entries.find((entry) => entry && entry.isDirectory);
  if (folder) {
    endProgress(`${folder.name} is a folder: open a library file (.LBR), or two to compare.`);
    startWorker();
workerUsed = false;
setState('ready');
    return;
  }
  if (files.length === 0) return;
  if (files.length > 2) {
    endProgress(`${files.length} files given: open one library, or two to compare.`);
    startWorker();
workerUsed = false;
setState('ready');
    return;
  }
  setState('working');
  status.textContent = `Opening ${files.map((f) => f.name).join(' and ')}`;
  progress.value = 0;
  progress.hidden = false;
  const read = [];
  for (const file of files) {
    try {
      read.push({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
    } catch (error) {
      endProgress(`${file.name} cannot be read here (${error.message}): ` +
        'open a library file (.LBR), or two to compare.');
      setState(results.hidden ? 'ready' : 'shown');
      return;
    }
  }
  try {
    startWorker();
  } catch (error) {
    fail(`drvlib cannot start here: ${error.message}`);
    return;
  }
  delete libs.a;
  delete libs.b;
  expected = read.length;
  openedAt = givenAt;
  read.forEach((file, k) => sendLibrary(k === 0 ? 'a' : 'b', file.name, file.bytes, false));
}

function sendLibrary(slot, name, bytes, force) {
  // The page keeps its own copy of the bytes, for the entry view.
  libs[slot] = { slot, name, bytes, force, pending: true };
  worker.postMessage({ type: 'open', slot, name, bytes: bytes.slice(), force });
}

function lines(text) {
  return text.split('\n').filter((line) => line !== '');
}

// The library as the page keeps it: -j's columns at once, for the table;
// then -t's verdict, and each entry's problems in -t's words.
function received(message) {
  const lib = libs[message.slot];
  lib.label = message.slot.toUpperCase();
  lib.base = message.name.replace(/\.[^.]*$/, '') || message.name;
  lib.isLibrary = message.columns !== null;
  lib.test = null;
  const c = message.columns ?? {
    numbers: new Int32Array(0), driverLength: new Int32Array(0), bodyLength: new Int32Array(0),
    bodyOffset: new Float64Array(0), names: [], shortTexts: [], longTexts: [], entryCount: 0,
  };
  Object.assign(lib, {
    count: c.numbers.length, entryCount: c.entryCount, numbers: c.numbers,
    driverLength: c.driverLength, bodyLength: c.bodyLength, bodyOffset: c.bodyOffset,
    names: c.names, shortTexts: c.shortTexts, longTexts: c.longTexts,
  });
  lib.problems = [];
  lib.problemTexts = new Array(lib.count).fill('');
  lib.damaged = new Uint8Array(lib.count);
  lib.files = null;
  if (--expected > 0) return;
  show();
}

function verdictCame(message) {
  const lib = libs[message.slot];
  lib.test = message.test;
  lib.problems = lines(message.test.stderr);
  lib.verdictLine = lines(message.test.stdout)[0] ?? '';
  const byNumber = new Map();
  for (let i = 0; i < lib.count; ++i) byNumber.set(lib.numbers[i], i);
  const note = (number, text, kind) => {
    const i = byNumber.get(number);
    if (i === undefined) return;
    lib.problemTexts[i] = lib.problemTexts[i] ? `${lib.problemTexts[i]}; ${text}` : text;
    lib.damaged[i] |= kind;
  };
  for (const line of lib.problems) {
    const pair = /: (entries (\d+) \(.*\) and (\d+) \(.*\) unpack to one file)$/.exec(line);
    const one = /: (entry (\d+) \(.*)$/.exec(line);
    const span = /: (entries (\d+) to (\d+) lie past the end of the file)$/.exec(line);
    if (pair) {
      note(Number(pair[2]), pair[1], 2);
      note(Number(pair[3]), pair[1], 2);
    } else if (span) {
      for (let n = Number(span[2]); n <= Number(span[3]); ++n) note(n, span[1], 1);
    } else if (one) {
      note(Number(one[2]), one[1], 1);
    }
  }
  if (libs.b && !$('compare-view').hidden) showCompareVerdicts();
  if (lib.slot === 'a' && table.lib === lib) {
    delete lib.orders?.problem;
    showVerdict(lib);
    table.render(true);
  }
  finishIfDone();
}

// Shown in full once every verdict is in.
function finishIfDone() {
  if (expected > 0 || [libs.a, libs.b].some((lib) => lib && !lib.test)) return;
  const a = libs.a;
  endProgress(libs.b ? `${a.name} and ${libs.b.name} compared`
    : a.isLibrary || a.force ? `${a.name}: ${a.count} entries shown` : '');
  setState('shown');
}

// Both libraries in: the table of the first, the comparison when there
// are two.
function show() {
  const a = libs.a;
  results.hidden = false;
  $('entry-view').hidden = true;
  $('listings').replaceChildren();
  $('listings-box').open = false;
  $('listings-box').hidden = !a.isLibrary && !a.force;
  $('download-all').disabled = false;
  $('listing-buttons').replaceChildren();
  $('entries').dataset.files = '';
  showVerdict(a);
  table.show(a);
  updateCount();
  updateSelection();
  $('table-box').hidden = !a.isLibrary && !a.force;
  const table_ = $('entries');
  table_.dataset.complete = 'yes';
  // For the benchmarks: from the bytes handed over to the table in place.
  table_.dataset.shownMs = String(Math.round(performance.now() - openedAt));
  showComparison();
  $('verdict').focus();
  finishIfDone();
  // The files are written in the worker while the user looks: the zip is
  // made only when asked for.
  for (const lib of [libs.a, libs.b]) {
    if (lib && (lib.isLibrary || lib.force)) {
      worker.postMessage({ type: 'give', request: 'files', slot: lib.slot, base: lib.base });
    }
  }
}

// The verdict in one line: -t's own for a sound library; for another,
// whether it is a library at all and how many problems -t found.
function verdictText(lib) {
  if (lib.test.status === 0 && lib.problems.length === 0) return lib.verdictLine || `${lib.name}: OK`;
  if (!lib.isLibrary || lib.force && /not a driver library/.test(lib.problems[0] ?? '')) {
    return `${lib.name} is not a driver library${lib.force ? ': read anyway, as the dialogue would' : ''}`;
  }
  const n = lib.problems.length;
  return `${lib.name}: ${lib.count} entries, ${n} ${n === 1 ? 'problem' : 'problems'} found`;
}

function showVerdict(lib) {
  $('library-name').textContent = lib.name;
  const verdict = $('verdict');
  if (!lib.test) {
    verdict.textContent = `${lib.name}: checking`;
    verdict.className = '';
    $('problems-box').hidden = true;
    $('force-box').hidden = true;
    return;
  }
  const text = verdictText(lib);
  verdict.textContent = text;
  verdict.className = lib.test.status === 0 ? 'ok' : 'bad';
  verdict.dataset.status = String(lib.test.status);
  const list = $('problems');
  list.replaceChildren(...lib.problems.map((line) => element('li', {}, line)));
  $('problems-box').hidden = lib.problems.length === 0;
  $('problems-box').open = lib.problems.length <= 5;
  $('problems-summary').textContent = `${lib.problems.length} ${lib.problems.length === 1 ? 'problem' : 'problems'}, as drvlib -t reports them`;
  $('force-box').hidden = lib.isLibrary || lib.force;
  $('download-all').textContent = `Download all as ${lib.base}.zip`;
}

function fileNames(lib, i) {
  return ['DVR', 'COD'].map((extension) => fileNameOf(lib.names[i], extension));
}

function renderRow(index) {
  const lib = table.lib;
  const tr = element('tr');
  const cell = (text, className = '') => element('td', { className }, String(text));
  const problem = lib.problemTexts[index];
  if (lib.damaged[index] & 1) tr.classList.add('damaged');
  if (lib.damaged[index] & 2) tr.classList.add('shared');
  const check = cell(problem || 'OK', 'problem');
  if (problem) check.title = problem;
  const buttons = element('td');
  for (const name of fileNames(lib, index)) {
    const button = element('button', { type: 'button', tabIndex: -1,
      disabled: !(lib.files && lib.files.unpacked.has(name)) }, name.slice(-3));
    button.dataset.download = name;
    button.dataset.slot = lib.slot;
    button.setAttribute('aria-label', `Download ${name}`);
    buttons.append(button);
  }
  tr.append(cell(lib.numbers[index], 'number select'), cell(lib.names[index], 'text'),
    cell(lib.driverLength[index], 'number'), cell(lib.bodyLength[index], 'number'),
    cell(lib.bodyOffset[index], 'number'), cell(lib.shortTexts[index], 'text'),
    cell(lib.longTexts[index], 'text'), check, buttons);
  return tr;
}

function updateCount() {
  const lib = table.lib;
  const shown = table.shown.length;
  $('match-count').textContent = table.patternError
    ? `${table.patternError}; ${shown} of ${lib.count} entries match as text`
    : table.query.trim() ? `${shown} of ${lib.count} entries match`
      : `${lib.count} entries${lib.entryCount !== lib.count ? ` (the header gives ${lib.entryCount})` : ''}`;
}

function updateSelection() {
  const lib = table.lib;
  const selected = $('download-selected');
  selected.textContent = `Download selected (${table.selected.size})`;
  selected.disabled = table.selected.size === 0;
}

// The driver and code-tail files of the selected entries, under the names
// -x -c -e gives them, in the library's order (the worker leaves out the
// names -x wrote no file for).
function selectedFiles(lib) {
  const names = [];
  const seen = new Set();
  for (const i of [...table.selected].sort((x, y) => x - y)) {
    for (const name of fileNames(lib, i)) {
      if (!seen.has(name)) {
        seen.add(name);
        names.push(name);
      }
    }
  }
  return names;
}

function takeZip(lib, names, zipName) {
  setState('working');
  ask({ type: 'give', request: 'zip', slot: lib.slot, base: lib.base, names, zipName }, (answer) => {
    download(answer.name, answer.bytes, 'application/zip');
    endProgress(`${answer.name}: ${answer.count} files`);
    setState('shown');
  });
}

function takeFile(slot, name) {
  const lib = libs[slot];
  ask({ type: 'give', request: 'file', slot, base: lib.base, name }, (answer) => {
    if (answer.bytes) download(answer.name, answer.bytes);
  });
}

function filesCame(message) {
  const lib = libs[message.slot];
  if (!lib) return;
  lib.files = { unpacked: new Set(message.unpacked), listings: message.listings };
  if (lib === table.lib) {
    const box = $('listing-buttons');
    box.replaceChildren(...message.listings.map((listing) => {
      const button = element('button', { type: 'button' }, `Download ${listing.name}`);
      button.dataset.download = listing.name;
      button.dataset.slot = lib.slot;
      return button;
    }));
    table.render(true);
    updateSelection();
    for (const button of document.querySelectorAll('#entry-panes button[data-download]')) {
      button.disabled = !libs[button.dataset.slot].files?.unpacked.has(button.dataset.download);
    }
  }
  $('entries').dataset.files = 'yes';
}

function openEntry(index, other) {
  const lib = table.lib;
  ++entryPane.generation;
  const panes = [];
  if (index >= 0) {
    panes.push(entryPane(lib, index, { files: lib.files?.unpacked,
      other: other && other.index >= 0 ? { lib: other.lib, index: other.index } : null,
      title: other ? `A, ${lib.name}: entry ${lib.numbers[index]} (${lib.names[index]})` : undefined }));
  }
  if (other && other.index >= 0) {
    const o = other.lib;
    panes.push(entryPane(o, other.index, { files: o.files?.unpacked,
      other: index >= 0 ? { lib, index } : null,
      title: `B, ${o.name}: entry ${o.numbers[other.index]} (${o.names[other.index]})` }));
  }
  $('entry-panes').replaceChildren(...panes);
  // A pair opens under the comparison it was chosen from, an entry under
  // the table.
  (other ? $('compare-view') : $('table-box')).after($('entry-view'));
  const name = index >= 0 ? lib.names[index] : other.lib.names[other.index];
  $('entry-heading').textContent = !other ? `Entry ${lib.numbers[index]}: ${name}`
    : index >= 0 && other.index >= 0 ? `${name} in both libraries`
      : `${name}, only in ${index >= 0 ? 'A' : 'B'}`;
  $('entry-view').hidden = false;
  $('entry-heading').focus();
  $('entry-view').scrollIntoView({ block: 'start' });
}

// Each library's verdict beside the comparison, once it has come.
function showCompareVerdicts() {
  const list = $('compare-verdicts');
  list.replaceChildren(...[libs.a, libs.b].map((lib) => {
    const item = element('li', {}, `${lib.label}: ${lib.test ? verdictText(lib) : `${lib.name}: checking`}`);
    if (!lib.test) return item;
    item.className = lib.test.status === 0 ? 'ok' : 'bad';
    // The first library's problems are listed under its verdict above.
    if (lib.slot === 'b' && lib.problems.length) {
      const problems = element('ul');
      problems.append(...lib.problems.map((line) => element('li', {}, line)));
      item.append(problems);
    }
    return item;
  }));
}

function showComparison() {
  const view = $('compare-view');
  const a = libs.a;
  const b = libs.b;
  view.hidden = !b;
  if (!b) return;
  const rows = compareLibraries(a, b);
  $('compare-heading').textContent = `A: ${a.name} and B: ${b.name}`;
  showCompareVerdicts();
  const counts = {};
  for (const row of rows) {
    const kind = row.status.startsWith('only') ? row.status : row.status === 'identical' ? 'identical' : 'different';
    counts[kind] = (counts[kind] ?? 0) + 1;
  }
  $('compare-summary').textContent = [`only in A: ${counts['only in A'] ?? 0}`,
    `only in B: ${counts['only in B'] ?? 0}`, `same name, different bytes: ${counts.different ?? 0}`,
    `identical: ${counts.identical ?? 0}`].join('; ');
  const body = $('compare-table').tBodies[0];
  body.replaceChildren(...rows.map((row) => {
    const tr = element('tr');
    tr.dataset.status = row.status;
    tr.append(element('td', { className: 'text' }, row.name),
      element('td', { className: 'number' }, row.a >= 0 ? String(a.numbers[row.a]) : ''),
      element('td', { className: 'number' }, row.b >= 0 ? String(b.numbers[row.b]) : ''),
      element('td', { className: `status ${row.status === 'identical' ? 'ok' : 'bad'}` }, row.status));
    const cell = element('td');
    const button = element('button', { type: 'button' }, 'Open');
    button.setAttribute('aria-label', `Open ${row.name} (${row.status})`);
    button.addEventListener('click', () => openEntry(row.a, { lib: b, index: row.b }));
    cell.append(button);
    tr.append(cell);
    return tr;
  }));
}

const table = new EntryTable({
  table: $('entries'),
  scroller: $('table-scroll'),
  renderRow,
  onOpen: (index) => openEntry(index),
  onSelection: updateSelection,
});

input.addEventListener('change', () => openFiles([...input.files]));
$('filter').addEventListener('input', () => {
  table.filter($('filter').value);
  updateCount();
});
$('filter').addEventListener('keydown', (event) => {
  if (event.key === 'ArrowDown' || event.key === 'Enter') {
    event.preventDefault();
    table.active = 0;
    table.focusActive(true);
  }
});
$('select-matching').addEventListener('click', () => table.setSelected(table.shown, true));
$('clear-selection').addEventListener('click', () => {
  table.selected.clear();
  table.setSelected([], true);
});
$('download-all').addEventListener('click', () => takeZip(table.lib, null, `${table.lib.base}.zip`));
$('download-selected').addEventListener('click', () => {
  const lib = table.lib;
  takeZip(lib, selectedFiles(lib), `${lib.base}-selected.zip`);
});
$('force').addEventListener('click', () => {
  const lib = libs.a;
  startWorker();
  expected = 1;
  delete libs.b;
  setState('working');
  openedAt = performance.now();
  sendLibrary('a', lib.name, lib.bytes, true);
});
$('entry-close').addEventListener('click', () => {
  $('entry-view').hidden = true;
  table.focusActive(true);
});
// Every download button names its file and the library it comes from.
document.addEventListener('click', (event) => {
  const button = event.target.closest('button[data-download][data-slot]');
  if (button && !button.disabled) takeFile(button.dataset.slot, button.dataset.download);
});
$('listings-box').addEventListener('toggle', () => {
  const box = $('listings');
  const lib = table.lib;
  if (!$('listings-box').open || box.childElementCount > 0 || !lib || !lib.files) return;
  ask({ type: 'give', request: 'listing-texts', slot: lib.slot, base: lib.base }, (answer) => {
    box.replaceChildren(...answer.listings.map((listing) => {
      const scroll = element('div', { className: 'scroll dump', tabIndex: 0 });
      scroll.setAttribute('role', 'region');
      scroll.setAttribute('aria-label', listing.name);
      const pre = element('pre', {}, cp437Text(listing.bytes));
      pre.dataset.listing = listing.name;
      scroll.append(pre);
      const part = element('div');
      part.append(element('h3', {}, listing.name), scroll);
      return part;
    }));
  });
});
for (const name of ['dragenter', 'dragover']) {
  drop.addEventListener(name, (event) => {
    event.preventDefault();
    drop.classList.add('over');
  });
}
for (const name of ['dragleave', 'drop']) {
  drop.addEventListener(name, () => drop.classList.remove('over'));
}
drop.addEventListener('drop', (event) => {
  event.preventDefault();
  const transfer = event.dataTransfer;
  const entries = [...(transfer.items ?? [])].map((item) =>
    (item.kind === 'file' && item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
  openFiles([...transfer.files], entries);
});
// A file dropped beside the box is not opened by the browser as a page.
window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener('drop', (event) => event.preventDefault());
startWorker();
workerUsed = false;
setState('ready');
