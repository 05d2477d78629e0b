// The page's worker. Each library the page opens is kept here under a
// slot ('a', or 'b' for the library it is compared with) and run through
// drvlib's command line, each run in a fresh instance of the module (a run
// ends with the program's exit), over Emscripten's in-memory file system:
//   -j                       the directory, one JSON object, for the table
//   -t                       the verdict and every problem
// at once; then, unless the file is no library,
//   -x -c -d DIR -o LST --comma=DTA --debug=DBG
//                            the three listings and every driver and
//                            code-tail file, as the dialogue writes them,
// kept here until the page asks for them: one file, a zip of some of them,
// or a zip of all. The user's file lies alone in a directory of its own
// under its own name, and every output in another, under names of the
// worker's: no name a user's file can have is the name of an output.
/* global createDrvlib, drvlibModuleBytes, fflate, zip */
'use strict';

// Compiled once; each run instantiates it afresh.
let compiled = null;
function instantiate(imports, receive) {
  compiled ??= new WebAssembly.Module(drvlibModuleBytes);
  receive(new WebAssembly.Instance(compiled, imports), compiled);
  return {};
}

const decoder = new TextDecoder('utf-8');
let progressShownAt = 0;

function postProgress(slot, stage, fraction, force) {
  const now = performance.now();
  if (!force && now - progressShownAt < 80) return;
  progressShownAt = now;
  self.postMessage({ type: 'progress', slot, stage, fraction });
}

function filesBelow(FS, directory, prefix, found) {
  for (const name of FS.readdir(directory).sort()) {
    if (name === '.' || name === '..') continue;
    const full = `${directory}/${name}`;
    if (FS.isDir(FS.stat(full).mode)) {
      filesBelow(FS, full, `${prefix}${name}/`, found);
    } else {
      found.set(`${prefix}${name}`, FS.readFile(full));
    }
  }
  return found;
}

// Where a run keeps things: the library in a directory of its own, which
// is the run's working directory (so that reports and listings name the
// library as the user's file is named), every output below another.
const kLibraryDir = '/library';
const kOutputDir = '/output';
const kFilesDir = `${kOutputDir}/files`;
const kListings = [`${kOutputDir}/listing.LST`, `${kOutputDir}/listing.DTA`,
  `${kOutputDir}/listing.DBG`];

// The library's name as an argument: the name itself after `--`, but a
// name of `-` alone would be standard input.
function libraryArgument(name) {
  return name === '-' ? './-' : name;
}

// One run of drvlib over `library`. Gives the exit status, standard output
// and standard error as bytes, and the module's file system for the files
// the run wrote.
async function runDrvlib(args, library, slot, stage) {
  const messages = [];
  const M = await createDrvlib({
    print: (line) => messages.push(line),
    printErr: (line) => messages.push(line),
    instantiateWasm: instantiate,
  });
  const FS = M.FS;
  FS.mkdir(kLibraryDir);
  FS.mkdir(kOutputDir);
  FS.chdir(kLibraryDir);
  const path = `${kLibraryDir}/${library.name}`;
  FS.writeFile(path, library.bytes);
  // Standard output and standard error become files of their own: the
  // program's bytes, with nothing decoded on the way.
  FS.close(FS.getStream(1));
  FS.close(FS.getStream(2));
  FS.open(`${kOutputDir}/stdout`, 'w');
  FS.open(`${kOutputDir}/stderr`, 'w');
  const size = library.bytes.length;
  const read = FS.read;
  FS.read = (stream, buffer, offset, length, position, ...rest) => {
    const n = read(stream, buffer, offset, length, position, ...rest);
    if (stream.path === path && size > 0) {
      const at = typeof position === 'number' ? position + n : stream.position;
      postProgress(slot, stage, Math.min(1, at / size));
    }
    return n;
  };
  let status;
  try {
    status = M.callMain(args);
  } catch (error) {
    status = -1;
    messages.push(String(error));
  }
  FS.read = read;
  return {
    status,
    stdout: FS.readFile(`${kOutputDir}/stdout`),
    stderr: FS.readFile(`${kOutputDir}/stderr`),
    messages,
    FS,
  };
}

function textOf(run) {
  return {
    status: run.status,
    stdout: decoder.decode(run.stdout),
    stderr: decoder.decode(run.stderr) +
      run.messages.map((line) => `${line}\n`).join(''),
  };
}

// The table's columns from -j's object: numbers in typed arrays (moved,
// not copied, to the page) and the texts as arrays.
function columnsOf(directory) {
  const entries = directory.entries;
  const n = entries.length;
  const numbers = new Int32Array(n);
  const driverLength = new Int32Array(n);
  const bodyLength = new Int32Array(n);
  const bodyOffset = new Float64Array(n);
  const names = new Array(n);
  const shortTexts = new Array(n);
  const longTexts = new Array(n);
  for (let i = 0; i < n; ++i) {
    const e = entries[i];
    numbers[i] = e.number;
    driverLength[i] = e.driverLength;
    bodyLength[i] = e.bodyLength;
    bodyOffset[i] = e.bodyOffset;
    names[i] = e.name;
    shortTexts[i] = e.storedShortText;
    longTexts[i] = e.storedLongText;
  }
  return {
    library: directory.library,
    entryCount: directory.entryCount,
    numbers, driverLength, bodyLength, bodyOffset, names, shortTexts, longTexts,
  };
}

const libraries = new Map();  // slot -> { name, bytes, force, files }

async function openLibrary({ slot, name, bytes, force }) {
  const library = { name, bytes: new Uint8Array(bytes), force, files: null };
  libraries.set(slot, library);
  const given = libraryArgument(name);
  const forced = force ? ['--force'] : [];

  postProgress(slot, 'table', 0, true);
  const jsonRun = textOf(await runDrvlib(['-j', ...forced, '--', given],
    library, slot, 'table'));
  const firstLine = jsonRun.stdout.split('\n')[0];
  const columns = firstLine ? columnsOf(JSON.parse(firstLine)) : null;
  const transfer = columns ? [columns.numbers.buffer, columns.driverLength.buffer,
    columns.bodyLength.buffer, columns.bodyOffset.buffer] : [];
  // A run that ended otherwise than by the program's exit is a fault of
  // the page's, said as such; a file that is no library is -t's to say.
  const failure = jsonRun.status < 0 ? jsonRun.stderr : '';
  self.postMessage({ type: 'directory', slot, name, force, columns, failure }, transfer);
  postProgress(slot, 'test', 0, true);
  const test = textOf(await runDrvlib(['-t', ...forced, '--', given],
    library, slot, 'test'));
  self.postMessage({ type: 'verdict', slot, test });
}

// The -x -c run, made once per library and kept.
async function filesOf(slot) {
  const library = libraries.get(slot);
  if (library.files) return library.files;
  postProgress(slot, 'files', 0, true);
  const run = await runDrvlib(['-x', '-c', '-d', kFilesDir, '--target=.',
    '-o', kListings[0], `--comma=${kListings[1]}`, `--debug=${kListings[2]}`,
    ...(library.force ? ['--force'] : []), '--', libraryArgument(library.name)],
  library, slot, 'files');
  const listings = [];
  for (const at of kListings) {
    if (run.FS.analyzePath(at).exists) {
      listings.push({ extension: at.slice(-3), bytes: run.FS.readFile(at) });
    }
  }
  const unpacked = run.FS.analyzePath(kFilesDir).exists
    ? filesBelow(run.FS, kFilesDir, '', new Map()) : new Map();
  library.files = { listings, unpacked, run: textOf(run) };
  return library.files;
}

// A zip of `files` (name, bytes). fflate writes it while the count fits
// the zip's 16-bit end record; past that, zip.js, which writes the ZIP64
// end records a reader needs to find every file.
const kZipDate = new Date(1980, 0, 1);
async function makeZip(slot, files) {
  postProgress(slot, 'zip', 0, true);
  let total = 0;
  for (const file of files) total += file.bytes.length + 100 + 2 * file.name.length;
  if (files.length < 0xffff && total < 0xf0000000) {
    const entries = {};
    for (const file of files) entries[file.name] = [file.bytes, { mtime: kZipDate }];
    const made = fflate.zipSync(entries, { level: 6 });
    postProgress(slot, 'zip', 1, true);
    return made;
  }
  zip.configure({ useWebWorkers: false });
  const writer = new zip.ZipWriter(new zip.Uint8ArrayWriter(),
    { lastModDate: kZipDate, extendedTimestamp: false, level: 6 });
  let done = 0;
  for (const file of files) {
    await writer.add(file.name, new zip.Uint8ArrayReader(file.bytes));
    postProgress(slot, 'zip', ++done / files.length);
  }
  const made = await writer.close();
  postProgress(slot, 'zip', 1, true);
  return made;
}

function listingName(base, extension) {
  return `${base}.${extension}`;
}

// What the page asks for, by its names: a listing (BASE.LST), a driver or
// code-tail file (NAME.DVR), or a zip of some or all of them.
async function give(message) {
  const { slot, request, base } = message;
  const files = await filesOf(slot);
  const listingFiles = files.listings.map((listing) =>
    ({ name: listingName(base, listing.extension), bytes: listing.bytes }));
  if (request === 'files') {
    // The names of what there is to take, for the page's buttons.
    self.postMessage({
      type: 'files', slot,
      listings: listingFiles.map((f) => ({ name: f.name, length: f.bytes.length })),
      unpacked: [...files.unpacked.keys()],
      runStatus: files.run.status,
    });
    return;
  }
  if (request === 'file') {
    const found = listingFiles.find((f) => f.name === message.name) ??
      (files.unpacked.has(message.name)
        ? { name: message.name, bytes: files.unpacked.get(message.name) } : null);
    self.postMessage({ type: 'file', slot, ticket: message.ticket, name: message.name,
      bytes: found ? found.bytes.slice() : null });
    return;
  }
  if (request === 'listing-texts') {
    self.postMessage({ type: 'listing-texts', slot, ticket: message.ticket,
      listings: listingFiles.map((f) => ({ name: f.name, bytes: f.bytes.slice() })) });
    return;
  }
  // A zip: every file, or the driver and code-tail files named.
  let chosen;
  if (message.names) {
    chosen = [];
    for (const name of message.names) {
      if (files.unpacked.has(name)) chosen.push({ name, bytes: files.unpacked.get(name) });
    }
  } else {
    chosen = [...listingFiles];
    for (const [name, bytes] of files.unpacked) chosen.push({ name, bytes });
  }
  const made = await makeZip(slot, chosen);
  self.postMessage({ type: 'zip', slot, ticket: message.ticket, name: message.zipName,
    count: chosen.length, bytes: made }, [made.buffer]);
}

// The module is compiled as soon as the worker starts, before the page
// has a library for it.
compiled = new WebAssembly.Module(drvlibModuleBytes);

// One piece of work at a time, in the order asked.
let queue = Promise.resolve();
self.onmessage = (event) => {
  const message = event.data;
  queue = queue.then(() => (message.type === 'open' ? openLibrary(message) : give(message)))
    .catch((error) => {
      self.postMessage({ type: 'error', slot: message.slot, ticket: message.ticket,
        message: String(error && error.stack || error) });
    });
};
