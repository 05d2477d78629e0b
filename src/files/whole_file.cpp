#include "files/whole_file.hpp"

#include <cerrno>
#include <utility>

#include "files/host_streams.hpp"
#include "text/ascii_text.hpp"

namespace drvlib::files {

WholeFile::WholeFile(HostFiles& host, std::string path, bool keepExisting)
    : host_(host), path_(std::move(path)), keepExisting_(keepExisting) {
  NewFilePlace place = newFilePlace(path_);
  directory_ = std::move(place.directory);
  // The name as given where the host's form of it differs in case alone
  // (Windows gives it upper-cased): a new file keeps the case it was
  // given.
  const std::size_t cut = path_.find_last_of("/\\");
  std::string given = cut == std::string::npos ? path_ : path_.substr(cut + 1);
  name_ = text::upperAscii(given) == text::upperAscii(place.name)
              ? std::move(given)
              : std::move(place.name);
}

int WholeFile::begin() {
  if (name_.empty()) return EISDIR;
  const int directoryFd =
      host_.openDirectory(kProcessDirectory, directory_.c_str());
  if (directoryFd < 0) return errno;
  directoryFd_ = Fd(host_, directoryFd);
  for (int attempt = 0;; ++attempt) {
    temporary_ = temporaryName();
    notePendingTemporary(directoryFd, temporary_.text);
    const int fd =
        host_.openFile(directoryFd, temporary_.text, Opening::kCreateNew);
    if (fd >= 0) {
      fd_ = Fd(host_, fd);
      pending_ = true;
      return 0;
    }
    const int error = errno;
    clearPendingTemporary();
    if (error != EEXIST || attempt == 100) return error;
  }
}

int WholeFile::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    errno = 0;
    const ssize_t moved =
        host_.writeAt(fd_.get(), bytes.data(), bytes.size(), written_);
    if (moved < 0) return errno;
    if (moved == 0) return errno != 0 ? errno : ENOSPC;
    written_ += moved;
    bytes = bytes.subspan(static_cast<std::size_t>(moved));
  }
  return 0;
}

int WholeFile::place() {
  // The permission bits a user gave the file being replaced stay its own,
  // set through the open file: the name may meanwhile be a link to
  // anything.
  if (!keepExisting_) {
    host_.keepPermissionsOf(fd_.get(), directoryFd_.get(), name_.c_str());
  }
  FileFacts own;
  if (host_.describe(fd_.get(), own) != 0) {
    const int error = errno;
    discard();
    return error;
  }
  // Closed first: a host that reports a failed write only at the close
  // says so before the name is taken.
  if (!fd_.close()) {
    const int error = errno;
    discard();
    return error;
  }
  // The temporary name must still be the file written: another program
  // that can write into the directory may have put anything under it, and
  // what it put there stays.
  FileFacts named;
  if (host_.describeEntry(directoryFd_.get(), temporary_.text,
                          Links::kEntryItself, named) != 0 ||
      named.kind != own.kind || named.identity != own.identity) {
    pending_ = false;
    clearPendingTemporary();
    return kTemporaryTaken;
  }
  if (host_.replaceByRename(directoryFd_.get(), temporary_.text, name_.c_str(),
                            keepExisting_) != 0) {
    const int error = errno;
    discard();
    return error;
  }
  pending_ = false;
  clearPendingTemporary();
  return 0;
}

void WholeFile::discard() noexcept {
  fd_ = Fd();
  if (!pending_) return;
  pending_ = false;
  clearPendingTemporary();
  const int saved = errno;
  host_.removeAt(directoryFd_.get(), temporary_.text);
  errno = saved;
}

}  // namespace drvlib::files
