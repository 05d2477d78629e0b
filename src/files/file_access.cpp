#include "files/file_access.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>

#include "failure/break_check.hpp"
#include "files/ascii_case.hpp"
#include "files/name_rules.hpp"

namespace drvlib::files {

namespace {

// Drive C: is the only drive; its current directory is its root.
constexpr char kCurrentDrive = 'C';
constexpr std::string_view kCurrentDirectory = "\\";

// A directory descriptor that closes itself, unless it is the root.
class DirectoryHandle {
 public:
  DirectoryHandle(HostFiles& host, int fd, bool owned)
      : host_(host), fd_(fd), owned_(owned) {}
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;
  ~DirectoryHandle() { reset(); }
  int fd() const { return fd_; }
  void replace(int fd) {
    reset();
    fd_ = fd;
    owned_ = true;
  }

 private:
  void reset() {
    if (owned_ && fd_ >= 0) host_.close(fd_);
    owned_ = false;
  }
  HostFiles& host_;
  int fd_;
  bool owned_;
};

struct ResolvedName {
  std::string lastName;  // the host entry to open, or the name to create
  bool exists = false;
};

// Walks the directory components of the host path below the root, leaving
// `directory` at the last one, and gives the last component. A directory
// that is missing, or is no directory, is "Path not found": also for a
// device name, as "dir\NUL" tells whether dir exists.
std::string walkDirectories(FileSystem& files, const PreparedName& prepared,
                            DirectoryHandle& directory, Access access,
                            Step step) {
  std::vector<std::string> components = hostComponents(prepared);
  // The root itself, or a last part that is blanks alone, names no file.
  if (components.empty() || components.back().empty()) {
    raiseFailure(FailureCode::kPathFileAccessError, step);
  }
  HostFiles& host = files.host();
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    checkBreak();
    if (components[i].empty()) raiseFailure(FailureCode::kPathNotFound, step);
    // The exact name first: it wins when it exists, and needs no lookup.
    int fd = host.openAt(directory.fd(), components[i].c_str(),
                         O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0 && errno == ENOENT) {
      const std::optional<std::string> match =
          files.index().find(host, directory.fd(), components[i]);
      if (!match) raiseFailure(FailureCode::kPathNotFound, step);
      fd = host.openAt(directory.fd(), match->c_str(), O_RDONLY | O_DIRECTORY,
                       0);
    }
    if (fd < 0) raiseFailure(openFailure(errno, access, false), step);
    directory.replace(fd);
  }
  return std::move(components.back());
}

ResolvedName findLast(FileSystem& files, const DirectoryHandle& directory,
                      std::string component) {
  std::optional<std::string> match =
      files.index().find(files.host(), directory.fd(), component);
  if (match) return {std::move(*match), true};
  return {std::move(component), false};
}

PreparedName prepareOrFail(std::string_view name, Step step) {
  NameResult result = prepareName(name, kCurrentDrive, kCurrentDirectory);
  if (result.failure) raiseFailure(*result.failure, step);
  return std::move(result.prepared);
}

}  // namespace

FileSystem::FileSystem(HostFiles& host, int rootFd, DeviceSinks sinks)
    : host_(host), rootFd_(rootFd), sinks_(std::move(sinks)) {}

OpenFile::OpenFile(OpenFile&& other) noexcept { *this = std::move(other); }

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    release();
    host_ = other.host_;
    sinks_ = other.sinks_;
    fd_ = other.fd_;
    ownsFd_ = other.ownsFd_;
    open_ = other.open_;
    device_ = other.device_;
    kind_ = other.kind_;
    access_ = other.access_;
    position_ = other.position_;
    sizeAtOpen_ = other.sizeAtOpen_;
    column_ = other.column_;
    buffered_ = other.buffered_;
    buffer_ = other.buffer_;
    other.fd_ = -1;
    other.ownsFd_ = false;
    other.open_ = false;
    other.buffered_ = 0;
  }
  return *this;
}

OpenFile::~OpenFile() { release(); }

void OpenFile::release() noexcept {
  if (ownsFd_ && fd_ >= 0 && host_ != nullptr) host_->close(fd_);
  fd_ = -1;
  ownsFd_ = false;
  open_ = false;
  buffered_ = 0;
}

void OpenFile::adopt(int fd, Step step) {
  fd_ = fd;
  ownsFd_ = true;
  open_ = true;
  // A directory is no file for either access; a character device reached
  // through a link is written unbuffered and without 0x1A.
  struct stat info {};
  if (host_->stat(fd, &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      raiseFailure(FailureCode::kPathFileAccessError, step);
    }
    device_ = S_ISCHR(info.st_mode);
    sizeAtOpen_ = info.st_size;
  }
}

void OpenFile::failTransfer(int error, Step step) {
  raiseFailure(transferFailure(error, device_), step);
}

void OpenFile::failWrite(int error, Step step) {
  // A full disk refuses the write outright once nothing more fits: that too
  // closes the file at once.
  if (!device_ && transferFailure(error, false) == FailureCode::kDiskFull) {
    failShortWrite(step);
  }
  failTransfer(error, step);
}

void OpenFile::failShortWrite(Step step) {
  // The file is closed at once and keeps what fitted; the end of the run
  // does not touch it again.
  release();
  raiseFailure(device_ ? FailureCode::kDeviceIoError : FailureCode::kDiskFull,
               step);
}

OpenFile openBinary(FileSystem& files, std::string_view name, Step step) {
  if (const auto device = systemDevice(name)) {
    raiseFailure(device->device == SystemDevice::kPipe
                     ? FailureCode::kDeviceUnavailable
                     : FailureCode::kBadFileMode,
                 step);
  }
  const PreparedName prepared = prepareOrFail(name, step);
  HostFiles& host = files.host();
  DirectoryHandle directory(host, files.rootFd(), false);
  std::string last =
      walkDirectories(files, prepared, directory, Access::kBinary, step);
  OpenFile file;
  file.host_ = &files.host();
  file.sinks_ = &files.sinks();
  file.access_ = Access::kBinary;
  switch (reservedDevice(prepared)) {
    case ReservedDevice::kCon:
      // Binary bytes (escape sequences among them) never go to the
      // terminal, and the library is never read from the keyboard.
      raiseFailure(FailureCode::kBadFileMode, step);
    case ReservedDevice::kUnavailable:
      raiseFailure(FailureCode::kDeviceUnavailable, step);
    case ReservedDevice::kNul:
      file.kind_ = FileKind::kNull;
      file.device_ = true;
      file.open_ = true;
      return file;
    case ReservedDevice::kNone:
      break;
  }

  const ResolvedName resolved = findLast(files, directory, std::move(last));
  const char* hostName = resolved.lastName.c_str();
  int fd = -1;
  int error = 0;
  if (!resolved.exists) {
    // Created with length 0; the creating descriptor already reads and
    // writes, whatever mode bits the umask leaves.
    fd = host.openAt(directory.fd(), hostName, O_CREAT | O_EXCL | O_RDWR,
                     0666);
    if (fd < 0 && errno != EEXIST) {
      raiseFailure(openFailure(errno, Access::kBinary, true), step);
    }
    if (fd >= 0) files.index().noteCreated(host, directory.fd(), hostName);
  }
  if (fd < 0) {
    for (const int mode : {O_RDWR, O_WRONLY, O_RDONLY}) {
      fd = host.openAt(directory.fd(), hostName, mode, 0);
      if (fd >= 0) break;
      error = errno;
      if (!isAccessRefusal(error)) break;
    }
  }
  if (fd < 0) raiseFailure(openFailure(error, Access::kBinary, false), step);
  file.adopt(fd, step);
  return file;
}

OpenFile openOutput(FileSystem& files, std::string_view name, Step step) {
  OpenFile file;
  file.host_ = &files.host();
  file.sinks_ = &files.sinks();
  file.access_ = Access::kOutput;
  file.open_ = true;
  if (const auto device = systemDevice(name)) {
    const std::string rest = upperAscii(device->afterColon);
    switch (device->device) {
      case SystemDevice::kScrn:
        file.kind_ = FileKind::kWrappedScreen;
        file.device_ = true;
        file.fd_ = files.sinks().screenFd;
        return file;
      case SystemDevice::kCons:
        file.kind_ = FileKind::kStandardOutput;
        file.device_ = true;
        file.fd_ = files.sinks().standardOutputFd;
        return file;
      case SystemDevice::kLpt:
        // No printer is offered; a printer name with other text after the
        // colon is no name at all.
        raiseFailure(rest.empty() || rest == "BIN"
                         ? FailureCode::kDeviceUnavailable
                         : FailureCode::kBadFileName,
                     step);
      case SystemDevice::kKybd:
        raiseFailure(FailureCode::kBadFileMode, step);
      case SystemDevice::kPipe:
      case SystemDevice::kCom:
        raiseFailure(FailureCode::kDeviceUnavailable, step);
    }
  }
  const PreparedName prepared = prepareOrFail(name, step);
  HostFiles& host = files.host();
  DirectoryHandle directory(host, files.rootFd(), false);
  std::string last =
      walkDirectories(files, prepared, directory, Access::kOutput, step);
  switch (reservedDevice(prepared)) {
    case ReservedDevice::kCon:
      file.kind_ = FileKind::kScreen;
      file.device_ = true;
      file.fd_ = files.sinks().screenFd;
      return file;
    case ReservedDevice::kNul:
      file.kind_ = FileKind::kNull;
      file.device_ = true;
      return file;
    case ReservedDevice::kUnavailable:
      raiseFailure(FailureCode::kDeviceUnavailable, step);
    case ReservedDevice::kNone:
      break;
  }
  file.open_ = false;

  const ResolvedName resolved = findLast(files, directory, std::move(last));
  const int fd = host.openAt(directory.fd(), resolved.lastName.c_str(),
                             O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    raiseFailure(openFailure(errno, Access::kOutput, !resolved.exists), step);
  }
  if (!resolved.exists) {
    files.index().noteCreated(host, directory.fd(), resolved.lastName);
  }
  file.adopt(fd, step);
  return file;
}

void readRecord(OpenFile& file, std::optional<std::int64_t> position,
                std::span<std::uint8_t> out, Step step) {
  const std::int64_t start = position.value_or(file.position_);
  if (start < 1) raiseFailure(FailureCode::kBadRecordNumber, step);
  std::size_t got = 0;
  if (file.kind_ == FileKind::kDisk) {
    while (got < out.size()) {
      const ssize_t n =
          file.host_->readAt(file.fd_, out.data() + got, out.size() - got,
                             start - 1 + static_cast<std::int64_t>(got));
      if (n < 0) file.failTransfer(errno, step);
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(),
            std::uint8_t{0});
  file.position_ = start + static_cast<std::int64_t>(out.size());
}

std::size_t readCounted(OpenFile& file, std::int32_t count,
                        std::vector<std::uint8_t>& buffer, Step step) {
  if (count < 0) raiseFailure(FailureCode::kIllegalFunctionCall, step);
  const auto wanted = static_cast<std::size_t>(count);
  try {
    if (buffer.size() < wanted) buffer.resize(wanted);
  } catch (const std::bad_alloc&) {
    raiseFailure(FailureCode::kOutOfStringSpace, step);
  }
  std::size_t got = 0;
  if (file.kind_ == FileKind::kDisk) {
    while (got < wanted) {
      const ssize_t n =
          file.host_->readAt(file.fd_, buffer.data() + got, wanted - got,
                             file.position_ - 1 + static_cast<std::int64_t>(got));
      if (n < 0) file.failTransfer(errno, step);
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  file.position_ += static_cast<std::int64_t>(got);
  return got;
}

void OpenFile::writeToDevice(std::span<const std::uint8_t> bytes, Step step) {
  // A character device never receives 0x1A, which would end text there; the
  // wrapped screen starts a new line when a line reaches its width.
  std::array<std::uint8_t, 2 * kOutputBufferSize> out{};
  std::size_t used = 0;
  const unsigned width =
      kind_ == FileKind::kWrappedScreen ? std::max(1U, sinks_->screenWidth())
                                        : 0;
  auto flush = [&] {
    writeThrough(out.data(), used, step);
    used = 0;
  };
  for (const std::uint8_t byte : bytes) {
    if (byte == 0x1A) continue;
    if (width != 0) {
      if (byte == '\r' || byte == '\n') {
        column_ = 0;
      } else {
        if (column_ >= width) {
          out[used++] = '\r';
          out[used++] = '\n';
          column_ = 0;
        }
        ++column_;
      }
    }
    out[used++] = byte;
    if (used + 3 > out.size()) flush();
  }
  if (used > 0) flush();
}

void OpenFile::writeThrough(const std::uint8_t* data, std::size_t size,
                            Step step) {
  // A disk file takes the whole block or is full; a device may take a write
  // in pieces.
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = host_->write(fd_, data + done, size - done);
    if (n < 0) failWrite(errno, step);
    if (n == 0 || (!device_ && static_cast<std::size_t>(n) < size - done)) {
      failShortWrite(step);
    }
    done += static_cast<std::size_t>(n);
  }
}

void OpenFile::flushBuffer(Step step) {
  if (buffered_ == 0) return;
  const std::size_t size = buffered_;
  buffered_ = 0;
  writeThrough(buffer_.data(), size, step);
}

void writeBytes(OpenFile& file, std::span<const std::uint8_t> bytes,
                Step step) {
  if (bytes.empty() || file.kind_ == FileKind::kNull) {
    if (file.access_ == Access::kBinary) {
      file.position_ += static_cast<std::int64_t>(bytes.size());
    }
    return;
  }
  if (file.device_) {
    file.writeToDevice(bytes, step);
    return;
  }
  if (file.access_ == Access::kOutput) {
    std::size_t taken = 0;
    while (taken < bytes.size()) {
      const std::size_t room = kOutputBufferSize - file.buffered_;
      const std::size_t n = std::min(room, bytes.size() - taken);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(taken), n,
                  file.buffer_.begin() +
                      static_cast<std::ptrdiff_t>(file.buffered_));
      file.buffered_ += n;
      taken += n;
      if (file.buffered_ == kOutputBufferSize) file.flushBuffer(step);
    }
    return;
  }
  const ssize_t n = file.host_->writeAt(file.fd_, bytes.data(), bytes.size(),
                                        file.position_ - 1);
  if (n < 0) file.failWrite(errno, step);
  file.position_ += n;
  if (static_cast<std::size_t>(n) < bytes.size()) file.failShortWrite(step);
}

void setPosition(OpenFile& file, std::int64_t position, Step step) {
  if (position < 1) raiseFailure(FailureCode::kBadRecordNumber, step);
  file.position_ = position;
}

void truncateFile(OpenFile& file, Step step) {
  // Cutting a file that is empty already is not free: on some file systems
  // it makes the close write the file out at once.
  if (file.kind_ != FileKind::kDisk || file.device_ || file.sizeAtOpen_ == 0) {
    return;
  }
  if (file.host_->truncate(file.fd_, 0) != 0) file.failTransfer(errno, step);
}

void closeFile(OpenFile& file, Step step) {
  if (!file.open_) return;
  if (file.access_ == Access::kOutput && !file.device_) {
    try {
      file.flushBuffer(step);
    } catch (const BreakRun&) {
      // The end of a run cut short gave up a write that stayed blocked:
      // what it held is dropped, no failure of its own, and the file is
      // closed all the same.
    }
  }
  const bool owned = file.ownsFd_;
  const int fd = file.fd_;
  HostFiles* host = file.host_;
  file.ownsFd_ = false;
  file.release();
  if (owned && host->close(fd) != 0) {
    raiseFailure(transferFailure(errno, file.device_), step);
  }
}

}  // namespace drvlib::files
