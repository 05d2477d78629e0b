// The round trip of --create in the web tests, as the native tests draw it:
// libraries in the plain layout at random, the file names -x gives their
// entries, and what --create from driver files cannot keep of a library.

// A library in the plain layout: its header, its whole directory, then the
// bodies back to back in entry order, and nothing after them.
export function isPlain(bytes) {
  if (bytes.length < 4) return false;
  const count = bytes.readInt16LE(2);
  if (count < 0 || bytes.length < 4 + 80 * count) return false;
  let next = 4 + 80 * count;
  for (let at = 4; at < 4 + 80 * count; at += 80) {
    const length = bytes.readInt16LE(at + 16);
    if (bytes.readUInt32LE(at + 8) !== next || length < 64) return false;
    next += length - 64;
  }
  return next === bytes.length;
}

// Every field at random: names in any case, padded with NULs or blanks,
// any header word and reserved bytes, texts of any bytes; now and then a
// few bytes changed.
export function plainLibrary(pick) {
  const names = ['EPSON', 'epson', 'HP LJ   ', 'A  B', '~!@#', '\t\r\nx', '\x82t',
    'r200', 'ABCDEFGH', ' LEAD', 'Tosh\0\0\0', 'nul'];
  const count = pick(6);
  const head = Buffer.alloc(4 + 80 * count);
  head.writeUInt16LE(pick(65536), 0);
  head.writeInt16LE(count, 2);
  const bodies = [];
  let offset = head.length;
  for (let i = 0; i < count; ++i) {
    const at = 4 + 80 * i;
    Buffer.from(names[pick(names.length)], 'latin1').copy(head, at, 0, 8);
    head.writeInt32LE(offset, at + 8);
    for (let j = 12; j < 16; ++j) head[at + j] = pick(256);
    const bodySize = pick(120);
    head.writeUInt16LE(64 + bodySize, at + 16);
    for (let j = 18; j < 80; ++j) head[at + j] = pick(256);
    const body = Buffer.alloc(bodySize);
    for (let j = 0; j < bodySize; ++j) body[j] = pick(256);
    bodies.push(body);
    offset += bodySize;
  }
  const bytes = Buffer.concat([head, ...bodies]);
  if (pick(3) === 0 && bytes.length > 0) {
    for (let i = 0, n = 1 + pick(4); i < n; ++i) bytes[pick(bytes.length)] = pick(256);
  }
  return bytes;
}

// The entries that lie wholly inside the file.
function entriesInside(bytes) {
  if (bytes.length < 4) return 0;
  return Math.max(0, Math.min(bytes.readInt16LE(2), Math.floor((bytes.length - 4) / 80)));
}

function cleanedUpper(byte) {
  if (byte < 0x20 || byte > 0x7e) return ' ';
  return String.fromCharCode(byte).toUpperCase();
}

// The entries' file names as -x writes them: the cleaned name upper-cased,
// trailing blanks dropped, ".DVR".
export function driverFileNames(bytes) {
  const names = [];
  for (let at = 4; at < 4 + 80 * entriesInside(bytes); at += 80) {
    let name = '';
    for (let i = 0; i < 8; ++i) name += cleanedUpper(bytes[at + i]);
    names.push(`${name.replace(/ +$/, '')}.DVR`);
  }
  return names;
}

// The library as --create from its driver files keeps it: the names as
// the file names give them (upper case, blank-padded), the reserved bytes
// and the header's first word zero.
export function asCreated(library) {
  const bytes = Buffer.from(library);
  bytes.fill(0, 0, Math.min(2, bytes.length));
  for (let at = 4; at < 4 + 80 * entriesInside(bytes); at += 80) {
    for (let i = 0; i < 8; ++i) bytes[at + i] = cleanedUpper(bytes[at + i]).charCodeAt(0);
    bytes.fill(0, at + 12, at + 16);
  }
  return bytes;
}

// A -j line without its offsets and positions.
export function withoutOffsets(json) {
  return json.toString('latin1')
    .replace(/"(bodyOffset|bodyPosition)":(-?[0-9]+|"[0-9a-f]{8}"),/g, '');
}
