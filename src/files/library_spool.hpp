// A library that cannot be positioned (standard input, a pipe, a FIFO, a
// character device) is read once, in full, into an unnamed temporary file,
// and the run reads it from there with positioned reads. Memory stays
// flat: the bytes pass through one block at a time. The copy stops where
// no position of the format can reach (2 GiB and the directory past it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "files/descriptor.hpp"
#include "files/host_files.hpp"

namespace drvlib::files {

// Past this many bytes no body position (a signed 32-bit number) and no
// directory entry can read.
inline constexpr std::int64_t kSpoolLimit =
    (std::int64_t{1} << 31) + std::int64_t{32768} * 80;

// The copy: its descriptor, owned and closed through the host; or none,
// and the host's refusal (of the read, of the temporary file, of a write).
struct Spooled {
  Fd fd;
  int error = 0;
};

// Copies what `fd` delivers up to its end into a new unnamed temporary file
// and gives that file, for `host` to read. Makes the break check between
// blocks; a read a signal interrupts ends as the break when it is given up.
Spooled spoolToTemporaryFile(HostFiles& host, int fd);

// The host's read of one block of the source: the bytes it got, 0 at the
// end, -1 with errno set when the host refused the read. A read a signal
// interrupts is the host's to try again (or to end as the break).
using SpoolRead = std::function<std::int64_t(char* data, std::size_t size)>;

// The copy itself, the same on every host: blocks from `read` into `spool`,
// a new temporary file, until the end or kSpoolLimit, the break check
// before each block. Gives `spool` back, or closes it and gives the cause;
// a short write is a full disk. A break closes it too.
Spooled spoolBlocks(HostFiles& host, Fd spool, const SpoolRead& read);

}  // namespace drvlib::files
