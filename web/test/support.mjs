// What the web tests share: the Linux build to compare with, libraries
// built byte by byte, runs in fresh directories, and the files below a
// directory.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const webDir = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
export const topDir = path.dirname(webDir);
export const buildDir = process.env.DRVLIB_WEB_BUILD ?? path.join(topDir, 'build-wasm');
export const linuxDrvlib = process.env.DRVLIB_LINUX ?? path.join(topDir, 'build', 'drvlib');
export const sample = fs.readFileSync(path.join(topDir, 'examples', 'TTTT.LBR'));

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `drvlib-web-${prefix}-`));
}

// Runs `command` in `dir` with `args` (and `input` on standard input).
export function run(command, args, dir, input = '') {
  const result = spawnSync(command[0], [...command.slice(1), ...args],
    { cwd: dir, input, maxBuffer: 1 << 30 });
  if (result.error) throw result.error;
  return {
    status: result.status,
    signal: result.signal,
    stdout: result.stdout,
    stderr: result.stderr,
  };
}

// Every file and directory below `root`: relative name to bytes, or to
// '<dir>'.
export function filesBelow(root, prefix = '', found = new Map()) {
  for (const name of fs.readdirSync(root).sort()) {
    const full = path.join(root, name);
    if (fs.statSync(full).isDirectory()) {
      found.set(prefix + name, '<dir>');
      filesBelow(full, `${prefix}${name}/`, found);
    } else {
      found.set(prefix + name, fs.readFileSync(full));
    }
  }
  return found;
}

// A library: 2-byte word, signed 16-bit entry count, 80-byte entries
// (8-byte name, 32-bit body offset, 4 reserved, 16-bit driver length,
// 4 + 2 carried bytes, 16-byte short text, 40-byte long text), then the
// bodies. Little-endian.
export function libraryBytes(entries, body = Buffer.alloc(0), count = entries.length) {
  const out = Buffer.alloc(4 + 80 * entries.length);
  out.writeUInt16LE(0x4c44, 0);
  out.writeInt16LE(count, 2);
  entries.forEach((entry, i) => {
    const at = 4 + 80 * i;
    Buffer.from(entry.name ?? '', 'latin1').copy(out, at, 0, 8);
    out.writeInt32LE(entry.bodyOffset ?? 0, at + 8);
    out.writeUInt16LE(entry.driverLength ?? 64, at + 16);
    Buffer.from(entry.carried ?? '\x01\x02\x03\x04\x05\x06', 'latin1').copy(out, at + 18, 0, 6);
    Buffer.from(entry.shortText ?? '', 'latin1').copy(out, at + 24, 0, 16);
    Buffer.from(entry.longText ?? '', 'latin1').copy(out, at + 40, 0, 40);
  });
  return Buffer.concat([out, body]);
}

// A small random-number source that gives the same libraries every run.
export function randomSource(seed) {
  let state = seed >>> 0;
  return (n) => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return Math.floor((state / 2 ** 32) * n);
  };
}

// A random library: a few entries with names in any case, with blanks,
// refused characters and device names, repeated names, bodies inside,
// across and past the end, lengths below the header and negative offsets
// now and then, and a file that is sometimes cut short.
export function randomLibrary(pick) {
  const names = ['EPSON', 'epson', 'HPLJ', 'hp lj', 'A  B', '', '        ', 'TOSH',
    'nul', 'r200', 'REP', '\x82t', '~!@#', '\t\r\nx', '1234567890'];
  const refusedNames = ['X.Y', 'A/B', 'CON', '..\\UP', 'a:b'];
  const count = pick(7);
  const bodySize = pick(300);
  const body = Buffer.alloc(bodySize);
  for (let i = 0; i < bodySize; ++i) body[i] = pick(256);
  const directoryEnd = 4 + 80 * count;
  const entries = [];
  for (let i = 0; i < count; ++i) {
    const from = pick(25) === 0 ? refusedNames : names;
    const start = pick(bodySize + 1);
    const entry = {
      name: from[pick(from.length)].slice(0, 8),
      bodyOffset: directoryEnd + start,
      driverLength: 64 + pick(bodySize - start + 20),
      shortText: `short ${i}`,
      longText: `long\x15text ${pick(1000)}`,
    };
    switch (pick(60)) {
      case 0: entry.driverLength = pick(64); break;
      case 1: entry.driverLength = 0x8000; break;
      case 2: entry.bodyOffset = -1 - pick(100); break;
      case 3: entry.bodyOffset = 2147483647; break;
      case 4: entry.bodyOffset = directoryEnd + bodySize + pick(50); break;
      default: break;
    }
    entries.push(entry);
  }
  let bytes = libraryBytes(entries, body, pick(5) === 0 ? pick(9) : count);
  if (pick(6) === 0) bytes = bytes.subarray(0, pick(bytes.length + 1));
  return bytes;
}

// A library of `count` drivers named DRV00001 on, with small bodies.
export function manyDrivers(count) {
  const pick = randomSource(7);
  const sizes = Array.from({ length: count }, () => 16 + pick(64));
  let offset = 4 + 80 * count;
  const entries = sizes.map((size, i) => {
    const entry = {
      name: `DRV${String(i + 1).padStart(5, '0')}`,
      bodyOffset: offset,
      driverLength: size + 64,
      shortText: `Driver ${i + 1}`,
      longText: `Printer \x15 ${i % 97} \x82\x9a`,
    };
    offset += size;
    return entry;
  });
  const body = Buffer.alloc(offset - 4 - 80 * count);
  for (let i = 0; i < body.length; ++i) body[i] = pick(256);
  return libraryBytes(entries, body);
}

// The sample with its directory cut: the header promises more entries
// than the file holds.
export function damagedLibrary() {
  return sample.subarray(0, 4 + 80 * 3 + 20);
}

export const notALibrary = Buffer.from('Dear reader,\nthis is a letter, not a library.\n');
