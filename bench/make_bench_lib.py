#!/usr/bin/env python3
"""Writes the two benchmark libraries.

  make_bench_lib.py listing OUT.LBR   32767 entries, directory only: every
                                      entry's body offset points into the
                                      directory, so only the listings see it
  make_bench_lib.py extract OUT.LBR   2000 drivers with bodies of about 16 KB
                                      (16000..16767 bytes), names DRV00001 on
  make_bench_lib.py small OUT.LBR     32767 small drivers, bodies of 16..400
                                      bytes, names DRV00001 on
  make_bench_lib.py many DIR          2000 small libraries L0001.LBR.. in DIR,
                                      16 drivers of 16..400 bytes each

Layout: 2-byte word, signed 16-bit entry count, 80-byte entries (8-byte name,
32-bit body offset, 4 reserved, 16-bit driver length, 4 + 2 carried bytes,
16-byte short text, 40-byte long text), then the bodies. Little-endian.
"""
import os
import random
import struct
import sys

WORDS = [b"Epson", b"HP", b"LaserJet", b"Toshiba", b"IBM", b"Hercules",
         b"graphics", b"text", b"printer", b"plotter", b"180 dpi", b"mono"]


def entry(name, offset, length, short, long):
    raw = name.ljust(8, b"\0")[:8]
    raw += struct.pack("<iIhIH", offset, 0, length, 0x00010000, 0x0200)
    return raw + short.ljust(16, b"\0")[:16] + long.ljust(40, b"\0")[:40]


def texts(rng, n):
    short = b"%s %d" % (rng.choice(WORDS), n)
    long = b" ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 6)))
    if n % 7 == 0:
        long = long[:20] + b"\x15" + long[20:]
    return short, long


def listing_library():
    rng = random.Random(1)
    count = 32767
    out = bytearray(struct.pack("<Hh", 0x4C44, count))
    for n in range(1, count + 1):
        name = b"DRV%05d" % n
        short, long = texts(rng, n)
        out += entry(name, rng.randrange(4, 4 + 80 * count),
                     rng.randint(64, 32767), short, long)
    return bytes(out)


def extract_library(count=2000, low=16000, high=16767, seed=2):
    rng = random.Random(seed)
    sizes = [rng.randint(low, high) for _ in range(count)]
    offset = 4 + 80 * count
    directory, bodies = bytearray(struct.pack("<Hh", 0x4C44, count)), []
    for n, size in enumerate(sizes, 1):
        short, long = texts(rng, n)
        directory += entry(b"DRV%05d" % n, offset, size + 64, short, long)
        bodies.append(rng.randbytes(size))
        offset += size
    return bytes(directory) + b"".join(bodies)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("listing", "extract", "small",
                                                 "many"):
        sys.exit(__doc__)
    if sys.argv[1] == "many":
        os.makedirs(sys.argv[2], exist_ok=True)
        for n in range(1, 2001):
            with open(os.path.join(sys.argv[2], "L%04d.LBR" % n), "wb") as f:
                f.write(extract_library(16, 16, 400, 1000 + n))
        return
    if sys.argv[1] == "listing":
        data = listing_library()
    elif sys.argv[1] == "extract":
        data = extract_library()
    else:
        data = extract_library(32767, 16, 400, 3)
    with open(sys.argv[2], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
