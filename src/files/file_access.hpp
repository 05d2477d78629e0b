// Opening files by name with the two kinds of access, and the positioned
// transfers. Binary access (the library, driver and code-tail files) moves
// bytes unbuffered at a 1-based position; output access (the listings)
// appends through a 512-byte buffer on disk and unbuffered on a device.
// Every refusal ends the run through raiseFailure with the step given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.hpp"
#include "files/directory_index.hpp"
#include "files/host_errors.hpp"
#include "files/host_files.hpp"

namespace drvlib::files {

inline constexpr std::size_t kOutputBufferSize = 512;

// Where the console devices write: the screen (the controlling terminal, or
// standard output standing in for it) and standard output itself.
struct DeviceSinks {
  int screenFd = 1;
  int standardOutputFd = 1;
  // The screen's width in columns, asked for each time SCRN: wraps.
  std::function<unsigned()> screenWidth = [] { return 80U; };
};

// Drive C: is rooted at a host directory; its current directory is the root.
class FileSystem {
 public:
  FileSystem(HostFiles& host, int rootFd, DeviceSinks sinks);

  HostFiles& host() { return host_; }
  int rootFd() const { return rootFd_; }
  const DeviceSinks& sinks() const { return sinks_; }
  DirectoryIndex& index() { return index_; }

 private:
  HostFiles& host_;
  int rootFd_;
  DeviceSinks sinks_;
  DirectoryIndex index_;
};

enum class FileKind {
  kDisk,
  kNull,            // NUL: discards writes, reads as end of file
  kScreen,          // CON: the screen, unbuffered
  kWrappedScreen,   // SCRN: the screen, wrapped at its width
  kStandardOutput,  // CONS: standard output, unwrapped
};

// One open file, owned from its opening to its closing. The destructor only
// releases the descriptor, quietly; closeFile writes out and reports.
class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile();

  bool isOpen() const { return open_; }
  // A character device never receives the byte 0x1A and is never buffered.
  bool isDevice() const { return device_; }
  std::int64_t position() const { return position_; }

 private:
  friend OpenFile openBinary(FileSystem&, std::string_view, Step);
  friend OpenFile openOutput(FileSystem&, std::string_view, Step);
  friend void readRecord(OpenFile&, std::optional<std::int64_t>,
                         std::span<std::uint8_t>, Step);
  friend std::size_t readCounted(OpenFile&, std::int32_t,
                                 std::vector<std::uint8_t>&, Step);
  friend void writeBytes(OpenFile&, std::span<const std::uint8_t>, Step);
  friend void setPosition(OpenFile&, std::int64_t, Step);
  friend void closeFile(OpenFile&, Step);
  friend void truncateFile(OpenFile&, Step);

  void adopt(int fd, Step step);
  void release() noexcept;
  [[noreturn]] void failTransfer(int error, Step step);
  [[noreturn]] void failWrite(int error, Step step);
  [[noreturn]] void failShortWrite(Step step);
  void writeThrough(const std::uint8_t* data, std::size_t size, Step step);
  void writeToDevice(std::span<const std::uint8_t> bytes, Step step);
  void flushBuffer(Step step);

  HostFiles* host_ = nullptr;
  const DeviceSinks* sinks_ = nullptr;
  int fd_ = -1;
  bool ownsFd_ = false;
  bool open_ = false;
  bool device_ = false;
  FileKind kind_ = FileKind::kDisk;
  Access access_ = Access::kBinary;
  std::int64_t position_ = 1;  // binary access: the next byte's position
  std::int64_t sizeAtOpen_ = 0;
  unsigned column_ = 0;        // SCRN: where the next character lands
  std::size_t buffered_ = 0;
  std::array<std::uint8_t, kOutputBufferSize> buffer_{};
};

// Asks for read and write, then write only, then read only. A missing file
// in an existing directory is created with length 0 first. An existing file
// is used as it stands.
OpenFile openBinary(FileSystem& files, std::string_view name, Step step);

// Writing only: a missing file is created, an existing one emptied.
OpenFile openOutput(FileSystem& files, std::string_view name, Step step);

// Moves out.size() bytes from `position` (1-based), or from the current
// position. Bytes past the end of the file read as zero: a cut-off library
// is listed, not refused.
void readRecord(OpenFile& file, std::optional<std::int64_t> position,
                std::span<std::uint8_t> out, Step step);

// Moves up to `count` bytes from the current position into `buffer` (whose
// storage is reused) and gives how many arrived; fewer when the file ends
// first. A negative count is "Illegal function call"; no memory for the
// bytes, "Out of string space".
std::size_t readCounted(OpenFile& file, std::int32_t count,
                        std::vector<std::uint8_t>& buffer, Step step);

// Writes at the current position (binary) or appends (output). Nothing to
// write does nothing.
void writeBytes(OpenFile& file, std::span<const std::uint8_t> bytes,
                Step step);

inline void writeBytes(OpenFile& file, std::string_view text, Step step) {
  writeBytes(file,
             std::span<const std::uint8_t>(
                 reinterpret_cast<const std::uint8_t*>(text.data()),
                 text.size()),
             step);
}

// Positions past the end are allowed; below 1 is "Bad record number".
void setPosition(OpenFile& file, std::int64_t position, Step step);

// Cuts a binary file to length 0.
void truncateFile(OpenFile& file, Step step);

// Writes out what is buffered and closes; a file that is not open is left
// alone.
void closeFile(OpenFile& file, Step step);

}  // namespace drvlib::files
