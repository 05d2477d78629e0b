#include "files/replacing_opener.hpp"

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "files/host_errors.hpp"

namespace drvlib::files {

// Never inlined into open: under Node, where each function is compiled at
// its first call, a run that replaces no file never compiles it.
[[gnu::noinline]] OpenFile openReplacement(FileSystem& fileSystem,
                                           const HostLocation& location,
                                           bool keepExisting, Step step) {
  HostFiles& host = fileSystem.host();
  DirectoryIndex& index = fileSystem.index();
  const bool listed = location.entry == HostLocation::Entry::kListed;
  if (listed) {
    refuseAsTarget(host, fileSystem.guards(), location.directoryFd,
                   location.name, step);
  }
  // A name not there yet is written as an unnamed file where the file
  // system makes one: nothing of it shows under any name until it is
  // whole, and nothing is left behind whatever ends the run.
  static bool unnamedRefused = false;
  if (!listed && !unnamedRefused) {
    const int unnamed = host.openUnnamed(location.directoryFd);
    if (unnamed >= 0) {
      Replacement replacement(
          host, index, fileSystem.guards(), location.directoryFd, std::nullopt,
          location.lookedUp.empty() ? location.name : location.lookedUp,
          std::string(), keepExisting);
      OpenFile file(host, fileSystem.sinks(), Fd(host, unnamed),
                    FileKind::kDisk, Access::kBinary, false, 0);
      file.replaceAtClose(std::move(replacement));
      return file;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      raiseFailure(openFailure(errno, Access::kBinary, true), step, errno);
    }
    unnamedRefused = true;
  }
  // Created new (never through a link planted under the name) with
  // the mode a new file gets, the umask applied.
  TemporaryName temporary;
  int fd = -1;
  std::int64_t clockBefore = 0;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = temporaryName();
    notePendingTemporary(location.directoryFd, temporary.text);
    clockBefore = index.clockBeforeCreating();
    fd = host.openFile(location.directoryFd, temporary.text,
                       Opening::kCreateNew);
    if (fd < 0) clearPendingTemporary();
    if (fd < 0 && (errno != EEXIST || attempt == 100)) {
      raiseFailure(openFailure(errno, Access::kBinary, true), step, errno);
    }
  }
  Fd owned(host, fd);
  Replacement replacement(
      host, index, fileSystem.guards(), location.directoryFd, temporary,
      location.lookedUp.empty() ? location.name : location.lookedUp,
      listed ? location.name : std::string(), keepExisting);
  // Nothing looks the temporary name up: the listing takes in the
  // directory's new time, not the name.
  index.noteChanged(host, location.directoryFd, clockBefore);
  OpenFile file(host, fileSystem.sinks(), std::move(owned), FileKind::kDisk,
                Access::kBinary, false, 0);
  file.replaceAtClose(std::move(replacement));
  return file;
}

}  // namespace drvlib::files
