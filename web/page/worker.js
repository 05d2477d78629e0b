// The page's worker: each library the page opens is written into the
// module's in-memory file system and drvlib's command line is run over it
// three times, each in a fresh instance of the module (a run ends with the
// program's exit):
//   -t                       the structure verdict and every problem
//   -j                       the directory, one JSON object
//   -x -c -d out -o NAME.LST --comma=NAME.DTA --debug=NAME.DBG
//                            the three listings and every driver and
//                            code-tail file, as the dialogue writes them
// then every file written goes into one zip (fflate). Progress is how far
// the run has read its library.
/* global createDrvlib, drvlibModuleBytes, fflate */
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

function postProgress(stage, fraction, force) {
  const now = performance.now();
  if (!force && now - progressShownAt < 80) return;
  progressShownAt = now;
  self.postMessage({ type: 'progress', stage, fraction });
}

function filesBelow(FS, directory, prefix, found) {
  for (const name of FS.readdir(directory).sort()) {
    if (name === '.' || name === '..') continue;
    const full = `${directory}/${name}`;
    if (FS.isDir(FS.stat(full).mode)) {
      filesBelow(FS, full, `${prefix}${name}/`, found);
    } else {
      found.push({ name: `${prefix}${name}`, bytes: FS.readFile(full) });
    }
  }
  return found;
}

// One run of drvlib over `library` (a file name in the run's directory and
// its bytes). Gives the exit status, standard output and standard error as
// bytes, and the module's file system for the files the run wrote.
async function runDrvlib(args, library, stage) {
  const messages = [];
  const M = await createDrvlib({
    print: (line) => messages.push(line),
    printErr: (line) => messages.push(line),
    instantiateWasm: instantiate,
  });
  const FS = M.FS;
  FS.mkdir('/work');
  FS.chdir('/work');
  FS.writeFile(`/work/${library.name}`, library.bytes);
  // Standard output and standard error become files of their own: the
  // program's bytes, with nothing decoded on the way.
  FS.close(FS.getStream(1));
  FS.close(FS.getStream(2));
  FS.open('/stdout', 'w');
  FS.open('/stderr', 'w');
  const size = library.bytes.length;
  const read = FS.read;
  FS.read = (stream, buffer, offset, length, position, ...rest) => {
    const n = read(stream, buffer, offset, length, position, ...rest);
    if (stream.path === `/work/${library.name}` && size > 0) {
      const at = typeof position === 'number' ? position + n : stream.position;
      postProgress(stage, Math.min(1, at / size));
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
    stdout: FS.readFile('/stdout'),
    stderr: FS.readFile('/stderr'),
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

async function openLibrary(name, bytes) {
  const library = { name, bytes };
  const base = name.replace(/\.[^.]*$/, '') || name;

  postProgress('test', 0, true);
  const test = textOf(await runDrvlib(['-t', '--', name], library, 'test'));

  postProgress('table', 0, true);
  const jsonRun = textOf(await runDrvlib(['-j', '--', name], library, 'table'));
  let directory = null;
  const firstLine = jsonRun.stdout.split('\n')[0];
  if (firstLine) directory = JSON.parse(firstLine);

  // The verdict and the table can be shown while the files are written.
  self.postMessage({
    type: 'directory',
    name,
    test,
    json: { status: jsonRun.status, stderr: jsonRun.stderr },
    directory,
  });

  postProgress('files', 0, true);
  const listingNames = [`${base}.LST`, `${base}.DTA`, `${base}.DBG`];
  const run = await runDrvlib(['-x', '-c', '-d', 'out', '--target=.',
    '-o', listingNames[0], `--comma=${listingNames[1]}`,
    `--debug=${listingNames[2]}`, '--', name], library, 'files');
  const listings = [];
  for (const listingName of listingNames) {
    const at = `/work/${listingName}`;
    if (run.FS.analyzePath(at).exists) {
      listings.push({ name: listingName, bytes: run.FS.readFile(at) });
    }
  }
  const unpacked = run.FS.analyzePath('/work/out').exists
    ? filesBelow(run.FS, '/work/out', '', []) : [];

  postProgress('zip', 0, true);
  const entries = {};
  for (const file of [...listings, ...unpacked]) {
    entries[file.name] = [file.bytes, { mtime: new Date(1980, 0, 1) }];
  }
  const zip = fflate.zipSync(entries, { level: 6 });
  postProgress('zip', 1, true);

  // The files go as one buffer and a list of where each lies: one
  // transfer, however many files, so the page takes them at once.
  let total = 0;
  for (const file of unpacked) total += file.bytes.length;
  const packed = new Uint8Array(total);
  const places = [];
  let at = 0;
  for (const file of unpacked) {
    packed.set(file.bytes, at);
    places.push({ name: file.name, offset: at, length: file.bytes.length });
    at += file.bytes.length;
  }
  const result = {
    type: 'result',
    name,
    base,
    run: textOf(run),
    listings,
    unpacked: { bytes: packed, places },
    zip: { name: `${base}.zip`, bytes: zip },
  };
  const transfer = [zip.buffer, packed.buffer, ...listings.map((f) => f.bytes.buffer)];
  self.postMessage(result, transfer);
}

self.onmessage = (event) => {
  const { name, bytes } = event.data;
  openLibrary(name, new Uint8Array(bytes)).catch((error) => {
    self.postMessage({ type: 'error', message: String(error && error.stack || error) });
  });
};
