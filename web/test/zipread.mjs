// The page tests' reader of zips: one that believes the end record.
import zlib from 'node:zlib';

// A zip read as a strict reader reads it: from its end record (through
// the ZIP64 end record and its locator when the end record says so), the
// central directory of exactly the count given, each file from its local
// header. Gives name to bytes, and the count.
export function readZipStrictly(zip) {
  const end = zip.length - 22;
  assertZip(zip.readUInt32LE(end) === 0x06054b50, 'no end record where a zip without comment has it');
  let count = zip.readUInt16LE(end + 10);
  let size = zip.readUInt32LE(end + 12);
  let start = zip.readUInt32LE(end + 16);
  let zip64 = false;
  if (count === 0xffff || size === 0xffffffff || start === 0xffffffff) {
    const locator = end - 20;
    assertZip(zip.readUInt32LE(locator) === 0x07064b50, 'the end record asks for ZIP64 but has no locator');
    const record = Number(zip.readBigUInt64LE(locator + 8));
    assertZip(zip.readUInt32LE(record) === 0x06064b50, 'no ZIP64 end record where the locator points');
    count = Number(zip.readBigUInt64LE(record + 32));
    size = Number(zip.readBigUInt64LE(record + 40));
    start = Number(zip.readBigUInt64LE(record + 48));
    zip64 = true;
  }
  const files = new Map();
  let at = start;
  for (let k = 0; k < count; ++k) {
    assertZip(zip.readUInt32LE(at) === 0x02014b50, `central header ${k + 1} of ${count} missing`);
    const method = zip.readUInt16LE(at + 10);
    let compressed = zip.readUInt32LE(at + 20);
    const nameLength = zip.readUInt16LE(at + 28);
    const extraLength = zip.readUInt16LE(at + 30);
    const commentLength = zip.readUInt16LE(at + 32);
    let local = zip.readUInt32LE(at + 42);
    const name = zip.subarray(at + 46, at + 46 + nameLength).toString('utf8');
    // The ZIP64 extra field holds, in order, the sizes and offset that
    // the header gives as all ones.
    let extra = at + 46 + nameLength;
    const extraEnd = extra + extraLength;
    while (extra < extraEnd) {
      const id = zip.readUInt16LE(extra);
      const length = zip.readUInt16LE(extra + 2);
      if (id === 1) {
        let p = extra + 4;
        if (zip.readUInt32LE(at + 24) === 0xffffffff) p += 8;
        if (compressed === 0xffffffff) { compressed = Number(zip.readBigUInt64LE(p)); p += 8; }
        if (local === 0xffffffff) local = Number(zip.readBigUInt64LE(p));
      }
      extra += 4 + length;
    }
    assertZip(zip.readUInt32LE(local) === 0x04034b50, `${name}: no local header`);
    const data = local + 30 + zip.readUInt16LE(local + 26) + zip.readUInt16LE(local + 28);
    const stored = zip.subarray(data, data + compressed);
    files.set(name, method === 0 ? Buffer.from(stored) : zlib.inflateRawSync(stored));
    at = extraEnd + commentLength;
  }
  assertZip(at === start + size, 'the central directory is not as long as the end record says');
  return { files, count, zip64 };
}

function assertZip(condition, message) {
  if (!condition) throw new Error(`zip: ${message}`);
}
