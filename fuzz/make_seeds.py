#!/usr/bin/env python3
"""Writes the seed libraries of the fuzz corpus: small .LBR files, a few
hundred bytes each, one per shape of library the run treats differently.

Layout: 2-byte word (never read), signed 16-bit entry count, then 80-byte
entries (8-byte name, 32-bit body offset, 4 reserved bytes, the 64-byte
driver header: 16-bit driver length, 4 + 2 carried bytes, 16-byte short
text, 40-byte long text), bodies after them. Little-endian throughout.

Usage: make_seeds.py [DIRECTORY]   (default: the corpus folder beside it)
"""
import os
import struct
import sys


def entry(name, offset, length, short=b"", long=b"", carried=0x00010002):
    raw = name.ljust(8, b"\0")[:8]
    raw += struct.pack("<iIhIH", offset, 0, length, carried, 0x0200)
    raw += short.ljust(16, b"\0")[:16] + long.ljust(40, b"\0")[:40]
    assert len(raw) == 80
    return raw


def body(size, seed):
    out = bytearray()
    state = seed
    for _ in range(size):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        out.append((state >> 16) & 0xFF)
    return bytes(out)


def library(drivers, count=None, word0=0x4C44):
    """drivers: (name, body bytes, short, long) laid out after the directory;
    or a ready 80-byte entry (bytes of length 80) used as it stands."""
    count = len(drivers) if count is None else count
    directory_end = 4 + 80 * len(drivers)
    entries, bodies = b"", b""
    for d in drivers:
        if isinstance(d, bytes):
            entries += d
            continue
        name, data, short, long = d
        entries += entry(name, directory_end + len(bodies), len(data) + 64,
                         short, long)
        bodies += data
    return struct.pack("<Hh", word0, count) + entries + bodies


def seeds():
    s = {}
    s["plain"] = library([
        (b"EPSON", body(60, 3), b"Epson FX", b"Epson FX-80 (graphics)\x15text"),
        (b"HPLJ", body(90, 7), b"HP LaserJet", b"HP LaserJet Plus, 150 dpi"),
        (b"herc", body(40, 9), b"Hercules\x01\xff", b"720x348\tmono"),
    ])
    # Three entries that name one file: the last one's bytes must remain,
    # and a shorter last body must not keep the tail of a longer one.
    s["same-name"] = library([
        (b"abc", body(80, 1), b"first", b""),
        (b"ABC", body(120, 2), b"second", b""),
        (b"ABC  \0\0\0", body(30, 3), b"third", b""),
    ])
    # Blanks inside and around names; a name of blanks only; 64-byte driver.
    s["blank-names"] = library([
        (b" A B", body(20, 4), b"inner", b"blanks"),
        (b"\0\0\0\0\0\0\0\0", body(10, 5), b"all blank", b""),
        (b"EMPTY", b"", b"no body", b"\x15\x15\x15"),
    ])
    # The NUL device takes a driver and writes nothing; the next one lands.
    s["nul-device"] = library([
        (b"NUL", body(50, 6), b"device", b""),
        (b"REAL", body(50, 7), b"file", b""),
    ])
    # A body that runs past the end of the file, one that starts past it.
    base = 4 + 2 * 80
    s["short-body"] = struct.pack("<Hh", 0, 2) + \
        entry(b"LONG", base, 64 + 500) + entry(b"PAST", 100000, 64 + 32) + \
        body(100, 8)
    # Failures, each after a good entry.
    good = (b"GOOD", body(40, 10), b"good", b"")

    def with_bad(bad_entry):
        first = entry(b"GOOD", 4 + 2 * 80, 64 + 40, b"good")
        return struct.pack("<Hh", 0, 2) + first + bad_entry + body(40, 10)
    s["fail-length-63"] = with_bad(entry(b"SHORT", 0, 63))
    s["fail-length-8000"] = with_bad(entry(b"OVER", 0, -32768))
    s["fail-length-8040"] = with_bad(entry(b"UNDER", 0, -32704))
    s["fail-negative-offset"] = with_bad(entry(b"NEG", -5, 100))
    s["fail-offset-max"] = with_bad(entry(b"MAX", 0x7FFFFFFF, 100))
    s["fail-dot-name"] = with_bad(entry(b"..\\UP", 0, 100))
    s["fail-slash-name"] = with_bad(entry(b"A/B", 0, 100))
    s["fail-con"] = with_bad(entry(b"con", 0, 100))
    s["fail-aux"] = with_bad(entry(b"AUX", 0, 100))
    # A directory cut off inside entry 3 of 5; bodies inside the header.
    cut = library([good, good, good, good, good])
    s["cut-directory"] = cut[:4 + 2 * 80 + 30]
    # Counts: negative, zero, all of them over a short file, 3-byte file.
    s["count-negative"] = library([good], count=-32768)
    s["count-zero"] = library([good], count=0)
    s["count-max"] = library([good], count=32767)
    s["three-bytes"] = b"\0\0\x02"
    s["empty"] = b""
    return s


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in seeds().items():
        with open(os.path.join(out, name + ".LBR"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
