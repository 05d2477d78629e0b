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
#include <variant>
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
  // Left to its turn: nothing at the start of the call needs its identity,
  // so it is opened (or copied) then, once, and not looked at before.
  struct AtTurn {};
  // The host's refusal when it was opened at the start: reported at its
  // turn, and the library is never opened again (it may be a file this
  // call creates).
  struct Refused {
    int error;
  };
  // A file read by its name at its turn: the file it must still be then.
  struct ByName {
    FileIdentity identity;
  };
  // The descriptor opened at the start, kept for its turn: it is read
  // then, and not opened again; with what the host told of it when it was
  // opened at its turn.
  struct Held {
    files::Fd fd;
    std::optional<files::FileFacts> facts;
  };
  // The copy of a library that cannot be positioned (or standard input
  // that is a file, read where it is), shared by the arguments that name
  // the same one.
  struct Copied {
    std::shared_ptr<files::Fd> spool;
  };

  std::string path;  // as given
  // The file as it was named, whatever it is (a FIFO, a character device
  // or a terminal too, also when its bytes are read from a copy): no output
  // may be it.
  std::optional<FileIdentity> asNamed;
  std::variant<AtTurn, Refused, ByName, Held, Copied> settled;
};

// The copies made so far, by the identity of what was copied.
using Spools = std::vector<std::pair<FileIdentity, std::shared_ptr<files::Fd>>>;

// The outcome of the checks: the libraries, or the one line that refuses
// the call ("" when standard error is itself a library: nothing can be
// said).
struct CallFiles {
  std::vector<LibraryArgument> libraries;
  std::optional<std::string> refusal;
  Spools spools;
  // How many libraries done with may wait to be closed together. None in a
  // call that makes a file: there each library is closed as its run ends,
  // before anything is written after it.
  std::size_t closedTogether = 0;
};

// Opens every LIBRARY of `settings` (reading only), then compares the
// outputs: the listing, comma-delimited and debug files, standard output
// when it is a regular file (with the others when it carries data), and
// standard error when it is a regular file (with the libraries and the
// named files).
CallFiles settleCallFiles(files::HostFiles& host, const CommandLine& settings,
                          int standardOutputFd);

// Settles a library left to its turn as the start settles one it keeps
// open: refused, copied, or held with its facts.
void settleAtTurn(files::HostFiles& host, LibraryArgument& library,
                  Spools& spools);

// The identity of an open descriptor when it is a regular file.
std::optional<FileIdentity> regularFileIdentity(files::HostFiles& host, int fd);

}  // namespace drvlib::run
