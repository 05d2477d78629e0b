// The two kinds of access a file is opened with, and the kinds of file an
// open file can be.
#pragma once

namespace drvlib::files {

// Binary access (the library, driver and code-tail files) moves bytes
// unbuffered at a 1-based position; output access (the listings) appends.
enum class Access { kBinary, kOutput };

enum class FileKind {
  kDisk,
  kNull,            // NUL: discards writes, reads as end of file
  kScreen,          // CON: the screen, unbuffered
  kWrappedScreen,   // SCRN: the screen, wrapped at its width
  kStandardOutput,  // CONS: standard output, unwrapped
  // Standard output of the command line: data in the host's text form,
  // buffered like a disk file, every CR LF line end written as LF.
  kTextStream,
};

}  // namespace drvlib::files
