// Node's command: every name passes between the host and the program as
// its exact bytes. The C side's strings are bytes of any value, Node's file
// calls take a Buffer for a path and give one back for a name in a
// directory, and the arguments are read as the kernel holds them. Between
// the two, a string carries one byte in each character (a latin1 string),
// so that no byte is ever replaced by U+FFFD on its way and no call names
// another file than the one asked for.
//
// This text runs before the module is set up; the hooks that need the
// module's own objects run just before main.

// A latin1 string of the bytes, or of the UTF-8 bytes of a string that
// holds a character past U+00FF (the module's own texts, never a name).
function drvlibBytesOf(text) {
  return /[^\x00-\xff]/.test(text) ? Buffer.from(text, 'utf8')
                                   : Buffer.from(text, 'latin1');
}

// The words after the script's name, as their bytes. Node decodes its
// arguments as UTF-8 and replaces what is not; Linux keeps the bytes in
// /proc/self/cmdline, whose last words are these. Where the host keeps no
// such file (or its words are not Node's), a word that lost bytes cannot
// reach the program whole and the run is refused before it starts. Node
// puts a U+FFFD where bytes are not UTF-8: words with none lost nothing,
// their UTF-8 bytes are the kernel's, and the file is not read.
function drvlibArguments() {
  const given = process.argv.slice(2);
  if (!given.some((word) => word.includes('\ufffd'))) {
    return given.map((word) => Buffer.from(word, 'utf8').toString('latin1'));
  }
  let words = null;
  try {
    const all = require('fs').readFileSync('/proc/self/cmdline');
    words = [];
    for (let start = 0; start < all.length;) {
      const end = all.indexOf(0, start);
      const stop = end < 0 ? all.length : end;
      words.push(all.subarray(start, stop));
      start = stop + 1;
    }
    words = words.slice(words.length - given.length);
    if (words.length !== given.length ||
        words.some((word, i) => word.toString('utf8') !== given[i])) {
      words = null;
    }
  } catch (error) {
    words = null;
  }
  if (words) return words.map((word) => word.toString('latin1'));
  const broken = given.findIndex((word) => word.includes('\ufffd'));
  if (broken >= 0) {
    // The bytes are gone: a '?' stands for each one Node replaced.
    process.stderr.write(`drvlib: argument ${broken + 1} ` +
      `(${given[broken].replaceAll('\ufffd', '?')}): its bytes are not ` +
      'UTF-8, and Node gives drvlib other ones on this system; nothing ' +
      'done\n');
    process.exit(2);
  }
  return given.map((word) => Buffer.from(word, 'utf8').toString('latin1'));
}

Module['arguments'] = drvlibArguments();

// The module's strings: one character for each byte, both ways.
UTF8ToString = function (ptr, maxBytesToRead) {
  let end = ptr;
  const limit = maxBytesToRead === undefined ? Infinity : ptr + maxBytesToRead;
  while (end < limit && HEAPU8[end]) ++end;
  return Buffer.from(HEAPU8.buffer, ptr, end - ptr).toString('latin1');
};
lengthBytesUTF8 = function (text) { return drvlibBytesOf(text).length; };
stringToUTF8Array = function (text, heap, outIdx, maxBytesToWrite) {
  if (!(maxBytesToWrite > 0)) return 0;
  const bytes = drvlibBytesOf(text);
  const size = Math.min(bytes.length, maxBytesToWrite - 1);
  for (let i = 0; i < size; ++i) heap[outIdx + i] = bytes[i];
  heap[outIdx + size] = 0;
  return size;
};

Module['preRun'] = (Module['preRun'] || []).concat(function drvlibHostBytes() {
  const host = fs;
  const pathOf = (name) => typeof name === 'string' ? Buffer.from(name, 'latin1') : name;
  const calls = Object.create(host);
  for (const call of ['openSync', 'statSync', 'lstatSync', 'mkdirSync',
    'rmdirSync', 'unlinkSync', 'chmodSync', 'chownSync', 'truncateSync',
    'utimesSync', 'writeFileSync', 'accessSync', 'existsSync']) {
    calls[call] = (name, ...rest) => host[call](pathOf(name), ...rest);
  }
  for (const call of ['renameSync', 'symlinkSync', 'linkSync']) {
    calls[call] = (from, to, ...rest) => host[call](pathOf(from), pathOf(to), ...rest);
  }
  calls.readdirSync = (name) => host.readdirSync(pathOf(name), { encoding: 'buffer' })
    .map((entry) => entry.toString('latin1'));
  calls.readlinkSync = (name) => host.readlinkSync(pathOf(name), { encoding: 'buffer' })
    .toString('latin1');
  fs = calls;

  // The process's directory, as its bytes: a relative name is joined to it.
  let directory = process.cwd();
  directory = directory.includes('\ufffd')
    ? host.realpathSync.native('.', { encoding: 'buffer' }).toString('latin1')
    : Buffer.from(directory, 'utf8').toString('latin1');
  FS.cwd = () => directory;

  // The module joins a relative name to the directory and folds '..' into
  // the name before it, which names another file where that one is a
  // symbolic link (lnk/../L is L beside the link's target, not beside the
  // link). Only repeated slashes fold; the host resolves the rest.
  PATH.normalize = function (name) {
    const folded = name.replace(/\/\/+/g, '/');
    return folded === '' ? '.' : folded;
  };

  // The module takes the standard streams for terminals whatever they are;
  // only a terminal is one (a listing to a file or the null device is
  // written in blocks, as on Linux). A terminal is a character device
  // other than the null device: a stream that is a file, a pipe or the
  // null device is known without Node's terminal layer, whose loading
  // costs a good part of the whole start.
  let nullDevice;
  const isNullDevice = (device) => {
    if (nullDevice === undefined) {
      try {
        nullDevice = host.statSync('/dev/null').rdev;
      } catch (error) {
        nullDevice = null;
      }
    }
    return device === nullDevice;
  };
  const isTerminal = (fd) => {
    try {
      const facts = host.fstatSync(fd);
      if (!facts.isCharacterDevice() || isNullDevice(facts.rdev)) return false;
    } catch (error) {
      // Node's own answer for a descriptor it cannot describe.
    }
    return require('tty').isatty(fd);
  };
  const createStandardStreams = FS.createStandardStreams;
  FS.createStandardStreams = function () {
    createStandardStreams.apply(this, arguments);
    for (let fd = 0; fd <= 2; ++fd) {
      if (FS.streams[fd]) FS.streams[fd].tty = isTerminal(fd);
    }
  };

  // The module's open cuts each name of a path to 255 bytes, which would
  // open another file: a longer name is refused as the host refuses it.
  const open = FS.open;
  FS.open = function (name) {
    if (typeof name === 'string' && name.split('/').some((part) => part.length > 255)) {
      throw new FS.ErrnoError(ERRNO_CODES.ENAMETOOLONG);
    }
    return open.apply(this, arguments);
  };
});
