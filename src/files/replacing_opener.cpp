#include "files/replacing_opener.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>

#include "files/host_errors.hpp"

namespace drvlib::files {

namespace {

// The entry itself, never what a link points at: a rename replaces the
// link. A directory cannot be replaced by a file; a guarded file must not be.
void refuseAsTarget(FileSystem& fileSystem, int directoryFd,
                    const std::string& name, Step step) {
  HostFiles& host = fileSystem.host();
  const Fd entry(
      host, host.openAt(directoryFd, name.c_str(), O_PATH | O_NOFOLLOW, 0));
  struct stat info {};
  if (!entry.valid() || host.stat(entry.get(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    raiseFailure(FailureCode::kPathFileAccessError, step, EISDIR);
  }
  if (!S_ISLNK(info.st_mode)) {
    fileSystem.refuseIfGuarded(info.st_dev, info.st_ino, step);
  }
}

}  // namespace

OpenFile openReplacement(FileSystem& fileSystem, const HostLocation& location,
                         bool keepExisting, Step step) {
  HostFiles& host = fileSystem.host();
  const bool listed = location.entry == HostLocation::Entry::kListed;
  if (listed) {
    refuseAsTarget(fileSystem, location.directoryFd, location.name, step);
  }
  // Created new (O_EXCL: never through a link planted under the name) with
  // the mode a new file gets, the umask applied.
  std::string temporary;
  int fd = -1;
  std::int64_t clockBefore = 0;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = temporaryName();
    notePendingTemporary(location.directoryFd, temporary);
    clockBefore = fileSystem.index().clockBeforeCreating();
    fd = host.openAt(location.directoryFd, temporary.c_str(),
                     O_CREAT | O_EXCL | O_RDWR, 0666);
    if (fd < 0) clearPendingTemporary();
    if (fd < 0 && (errno != EEXIST || attempt == 100)) {
      raiseFailure(openFailure(errno, Access::kBinary, true), step, errno);
    }
  }
  Fd owned(host, fd);
  auto replacement = std::make_unique<Replacement>(
      host, fileSystem.index(), location.directoryFd, temporary,
      location.lookedUp.empty() ? location.name : location.lookedUp,
      listed ? location.name : std::string(), keepExisting,
      [&fileSystem, directoryFd = location.directoryFd](const std::string& name,
                                                        Step at) {
        refuseAsTarget(fileSystem, directoryFd, name, at);
      });
  fileSystem.index().noteCreated(host, location.directoryFd, temporary,
                                 clockBefore);
  OpenFile file(host, fileSystem.sinks(), std::move(owned), FileKind::kDisk,
                Access::kBinary, false, 0);
  file.replaceAtClose(std::move(replacement));
  return file;
}

}  // namespace drvlib::files
