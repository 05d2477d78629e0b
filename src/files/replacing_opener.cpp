#include "files/replacing_opener.hpp"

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
  FileFacts info;
  if (host.describeEntry(directoryFd, name.c_str(), Links::kEntryItself,
                         info) != 0) {
    return;
  }
  if (info.kind == EntryKind::kDirectory) {
    raiseFailure(FailureCode::kPathFileAccessError, step, EISDIR);
  }
  if (info.kind != EntryKind::kLink) {
    fileSystem.refuseIfGuarded(info.identity, step);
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
  // Created new (never through a link planted under the name) with
  // the mode a new file gets, the umask applied.
  std::string temporary;
  int fd = -1;
  std::int64_t clockBefore = 0;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = temporaryName();
    notePendingTemporary(location.directoryFd, temporary);
    clockBefore = fileSystem.index().clockBeforeCreating();
    fd = host.openFile(location.directoryFd, temporary.c_str(),
                       Opening::kCreateNew);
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
