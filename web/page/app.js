// The page: opens a library (file input or drop), hands it to the worker
// and shows what the worker's runs gave: the verdict and every problem, the
// table of entries, the three listings, and every file as a download.
/* global drvlibWorkerSource */
'use strict';

// Code page 437 as Unicode, for the listings' bytes: the control bytes
// show as the glyphs the PC drew for them, CR and LF end lines.
const CP437 = Array.from(
  '\u0000☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼' +
  ' !"#$%&\'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_' +
  '`abcdefghijklmnopqrstuvwxyz{|}~⌂' +
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»' +
  '░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀' +
  'αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0');
CP437[10] = '\n';

function cp437Text(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) {
    let chunk = '';
    const end = Math.min(bytes.length, i + 8192);
    for (let j = i; j < end; ++j) {
      if (bytes[j] === 13 && bytes[j + 1] === 10) continue;
      chunk += CP437[bytes[j]];
    }
    text += chunk;
  }
  return text;
}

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
const stageOrder = ['test', 'table', 'files', 'zip'];

let worker = null;
let openedAt = 0;    // when the library's bytes were handed to the worker
let current = null;  // the files of the library shown
let tableDone = false;
let rendering = 0;   // bumped for each library: a stale render stops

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

function downloadButton(file, label) {
  const button = element('button', { type: 'button' },
    label ?? `Download ${file.name}`);
  button.dataset.download = file.name;
  button.addEventListener('click', () => download(file.name, file.bytes,
    file.name.endsWith('.zip') ? 'application/zip' : undefined));
  return button;
}

function showError(text) {
  errorBox.textContent = text;
}

function startWorker() {
  if (worker) worker.terminate();
  const url = URL.createObjectURL(
    new Blob([drvlibWorkerSource], { type: 'text/javascript' }));
  worker = new Worker(url);
  URL.revokeObjectURL(url);
  worker.onmessage = (event) => {
    const message = event.data;
    if (message.type === 'progress') {
      const stage = stageOrder.indexOf(message.stage);
      progress.hidden = false;
      progress.value = (stage + message.fraction) / stageOrder.length;
      status.textContent = `${stageNames[message.stage]}: ` +
        `${Math.round(message.fraction * 100)} %`;
    } else if (message.type === 'directory') {
      showDirectory(message);
    } else if (message.type === 'result') {
      showFiles(message);
    } else if (message.type === 'error') {
      progress.hidden = true;
      status.textContent = '';
      showError(`drvlib could not open the file: ${message.message}`);
      document.body.dataset.state = 'failed';
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    progress.hidden = true;
    showError(`drvlib's worker failed: ${event.message || 'unknown error'}`);
    document.body.dataset.state = 'failed';
  };
}

async function open(file) {
  if (!file) return;
  ++rendering;
  document.body.dataset.state = 'working';
  $('entries').dataset.complete = '';
  showError('');
  results.hidden = true;
  status.textContent = `Opening ${file.name}`;
  progress.value = 0;
  progress.hidden = false;
  let bytes;
  try {
    bytes = await file.arrayBuffer();
  } catch (error) {
    progress.hidden = true;
    showError(`${file.name}: the file cannot be read (${error.message})`);
    document.body.dataset.state = 'failed';
    return;
  }
  try {
    startWorker();
    openedAt = performance.now();
    worker.postMessage({ name: file.name, bytes }, [bytes]);
  } catch (error) {
    progress.hidden = true;
    showError(`drvlib cannot start here: ${error.message}`);
    document.body.dataset.state = 'failed';
  }
}

function lines(text) {
  return text.split('\n').filter((line) => line !== '');
}

function showVerdict(result) {
  const list = $('verdict');
  list.replaceChildren();
  const verdict = lines(result.test.stdout);
  const problems = lines(result.test.stderr);
  for (const line of verdict) {
    list.append(element('li', { className: result.test.status === 0 ? 'ok' : '' }, line));
  }
  for (const line of problems) list.append(element('li', {}, line));
  if (verdict.length + problems.length === 0) {
    list.append(element('li', {}, `drvlib -t ended with status ${result.test.status}`));
  }
  list.dataset.status = String(result.test.status);
}

function showDownloads(result) {
  const box = $('downloads');
  box.replaceChildren();
  box.append(downloadButton(result.zip,
    `Download everything as ${result.zip.name}`));
  for (const listing of result.listings) box.append(downloadButton(listing));
  const problems = lines(result.run.stderr);
  if (problems.length > 0) {
    const list = element('ul', { className: 'verdict', id: 'run-problems' });
    for (const line of problems) list.append(element('li', {}, line));
    box.append(element('p', {}, 'Writing the files reported:'), list);
  }
  $('unpacked-count').textContent = String(result.unpacked.length);
  const list = $('unpacked-list');
  list.replaceChildren();
  list.dataset.rendered = '';
  $('unpacked').open = false;
}

// Long lists are added a slice at a time, so that the page keeps
// answering while 32767 rows go in.
function addInSlices(count, addOne, onProgress, done) {
  const generation = rendering;
  let next = 0;
  function slice() {
    if (generation !== rendering) return;
    const end = Math.min(count, next + 1000);
    for (; next < end; ++next) addOne(next);
    onProgress(next);
    if (next < count) setTimeout(slice, 0); else done();
  }
  slice();
}

function renderUnpacked() {
  const list = $('unpacked-list');
  if (!current || list.dataset.rendered) return;
  list.dataset.rendered = 'yes';
  const files = current.unpacked;
  const fragment = [];
  addInSlices(files.length, (i) => {
    const item = element('li');
    item.append(downloadButton(files[i],
      `${files[i].name} (${files[i].bytes.length} bytes)`));
    fragment.push(item);
    if (fragment.length >= 1000 || i === files.length - 1) {
      list.append(...fragment.splice(0));
    }
  }, () => {}, () => {});
}

// A listing of a large library is decoded and laid out only when its
// section is opened: three listings of 32767 lines at once would hold the
// page up for seconds.
const kListingShownAtOnce = 256 * 1024;

function showListings(result) {
  const box = $('listings');
  box.replaceChildren();
  result.listings.forEach((listing, i) => {
    const small = listing.bytes.length <= kListingShownAtOnce;
    const details = element('details', { open: i === 0 && small });
    details.append(element('summary', {}, `${listing.name} (${listing.bytes.length} bytes)`));
    const scroll = element('div', { className: 'scroll', tabIndex: 0 });
    scroll.setAttribute('role', 'region');
    scroll.setAttribute('aria-label', listing.name);
    const pre = element('pre');
    pre.dataset.listing = listing.name;
    const fill = () => {
      if (pre.dataset.filled) return;
      pre.dataset.filled = 'yes';
      pre.textContent = cp437Text(listing.bytes);
    };
    if (small) fill(); else details.addEventListener('toggle', fill);
    scroll.append(pre);
    details.append(scroll, downloadButton(listing));
    box.append(details);
  });
  if (result.listings.length === 0) {
    box.append(element('p', {}, 'No listing was written.'));
  }
}

// The table shows a page of entries at a time: a table of 32767 rows
// takes the browser seconds to lay out, and reads no better.
const kRowsPerPage = 500;
let tablePage = 0;
let tableResult = null;

function renderTablePage() {
  const result = tableResult;
  const table = $('entries');
  const entries = result.directory ? result.directory.entries : [];
  const count = result.directory ? result.directory.entryCount : 0;
  const first = tablePage * kRowsPerPage;
  const last = Math.min(entries.length, first + kRowsPerPage);
  const cell = (text, className = '') => element('td', { className }, String(text));
  const body = element('tbody');
  for (const entry of entries.slice(first, last)) {
    const row = element('tr');
    row.append(cell(entry.number, 'number'), cell(entry.storedName, 'text'),
      cell(entry.driverLength, 'number'), cell(entry.bodyLength, 'number'),
      cell(entry.bodyOffset, 'number'), cell(entry.storedShortText, 'text'),
      cell(entry.storedLongText, 'text'));
    body.append(row);
  }
  table.tBodies[0].replaceWith(body);
  const shown = entries.length > kRowsPerPage
    ? `entries ${first + 1} to ${last} of ${entries.length}`
    : `${entries.length} entries`;
  $('entries-caption').textContent = result.directory
    ? `${result.name}: ${shown} (the header says ${count})`
    : `${result.name}: no directory could be read`;
  const paged = entries.length > kRowsPerPage;
  $('table-pages').hidden = !paged;
  $('previous-entries').disabled = first === 0;
  $('next-entries').disabled = last >= entries.length;
}

function showTable(result) {
  tableResult = result;
  tablePage = 0;
  renderTablePage();
  const table = $('entries');
  table.dataset.complete = 'yes';
  // For the benchmarks: from the bytes handed over to the table in place.
  table.dataset.shownMs = String(Math.round(performance.now() - openedAt));
  tableDone = true;
  finishIfDone(result);
}

function turnTablePage(step) {
  if (!tableResult) return;
  tablePage += step;
  renderTablePage();
}

// Shown once the table is in place and the files have come.
function finishIfDone(result) {
  if (!tableDone || !current) return;
  progress.hidden = true;
  const count = result.directory ? result.directory.entries.length : 0;
  status.textContent = `${result.name}: ${count} entries shown`;
  document.body.dataset.state = 'shown';
}

let shownDirectory = null;

function showDirectory(result) {
  ++rendering;
  current = null;
  tableDone = false;
  shownDirectory = result;
  results.hidden = false;
  if (!result.directory && result.json.stderr) showError(result.json.stderr);
  showVerdict(result);
  $('downloads').replaceChildren(element('p', {}, 'Writing the listings and files…'));
  $('unpacked-count').textContent = '0';
  $('unpacked-list').replaceChildren();
  $('listings').replaceChildren();
  showTable(result);
  $('verdict-heading').focus();
}

function showFiles(result) {
  const { bytes, places } = result.unpacked;
  result.unpacked = places.map((place) => ({
    name: place.name,
    bytes: bytes.subarray(place.offset, place.offset + place.length),
  }));
  current = result;
  showDownloads(result);
  showListings(result);
  finishIfDone(shownDirectory);
}

input.addEventListener('change', () => open(input.files[0]));
$('previous-entries').addEventListener('click', () => turnTablePage(-1));
$('next-entries').addEventListener('click', () => turnTablePage(1));
$('unpacked').addEventListener('toggle', renderUnpacked);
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
  const file = event.dataTransfer.files[0];
  if (file) open(file);
});
// A file dropped beside the box is not opened by the browser as a page.
window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener('drop', (event) => event.preventDefault());
document.body.dataset.state = 'ready';
