// The files of one command-line call, settled before anything is written:
// every LIBRARY opened once and known by its identity (a library that
// cannot be positioned copied into a temporary file; the first few keep
// the descriptor for their turn; in a call that creates no file, a regular
// file is known by its identity alone and opened at its turn), and every
// output compared with every other output and with every library by device
// and inode, so that no two of them are one file. What is seen here is refused
// with one line and status 2, and no file is touched.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/descriptor.hpp"
#include "files/host_files.hpp"
#include "run/command_line_options.hpp"

namespace drvlib::run {

// "-" as a LIBRARY stands for standard input.
inline constexpr std::string_view kStandardInputName = "-";

using files::FileIdentity;

// One LIBRARY argument as the start of the call found it.
struct LibraryArgument {
  std::string path;  // as given
  // The host's refusal when it was opened at the start: reported at its
  // turn, and the library is never opened again (it may be a file this
  // call creates).
  int openError = 0;
  // A file read by its name at its turn: the file it must still be then.
  std::optional<FileIdentity> identity;
  // The file as it was named, whatever it is (a FIFO, a character device
  // or a terminal too, also when its bytes are read from a copy): no output
  // may be it.
  std::optional<FileIdentity> asNamed;
  // The descriptor opened at the start, when it was kept for its turn: it
  // is read then, and not opened again.
  files::Fd held;
  // The copy of a library that cannot be positioned, shared by the
  // arguments that name the same one.
  std::shared_ptr<files::Fd> spool;
};

// The outcome of the checks: the libraries, or the one line that refuses
// the call ("" when standard error is itself a library: nothing can be
// said).
struct CallFiles {
  std::vector<LibraryArgument> libraries;
  std::optional<std::string> refusal;
};

// Opens every LIBRARY of `settings` (reading only), then compares the
// outputs: the listing, comma-delimited and debug files, standard output
// when it is a regular file (with the others when it carries data), and
// standard error when it is a regular file (with the libraries and the
// named files).
CallFiles settleCallFiles(files::HostFiles& host, const CommandLine& settings,
                          int standardOutputFd);

// The identity of an open descriptor when it is a regular file.
std::optional<FileIdentity> regularFileIdentity(files::HostFiles& host, int fd);

}  // namespace drvlib::run
