// The page: opens a library, or two to compare (file input or drop),
// hands each to the worker and shows what its runs gave: the name, the
// verdict and every problem once, and the entries table; the listings,
// the driver and code-tail files and the zips are asked of the worker
// when the user takes them.
/* global drvlibWorkerSource, EntryTable, entryPane, cp437Text, $, element,
   lines, markProblems, showVerdict, showComparison, showCompareVerdicts,
   openEntry, renderRow, fileNames */
'use strict';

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
  libs[slot] = { slot, name, bytes, force };
  worker.postMessage({ type: 'open', slot, name, bytes: bytes.slice(), force });
}

// The library as the page keeps it: -j's columns at once, for the table;
// then -t's verdict, and each entry's problems in -t's words.
function received(message) {
  const lib = libs[message.slot];
  lib.label = message.slot.toUpperCase();
  lib.base = message.name.replace(/\.[^.]*$/, '') || message.name;
  lib.isLibrary = message.columns !== null;
  if (message.failure) errorBox.textContent = `drvlib could not read ${message.name}: ${message.failure}`;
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
  markProblems(lib);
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
    // An empty zip is no download: the entries chosen left no file.
    if (answer.count === 0) {
      endProgress('The entries selected unpack to no file: there is nothing to download.');
    } else {
      download(answer.name, answer.bytes, 'application/zip');
      endProgress(`${answer.name}: ${answer.count} ${answer.count === 1 ? 'file' : 'files'}`);
    }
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
