// One open file and the transfers on it. Binary access moves bytes
// unbuffered at a 1-based position; output access appends through a 512-byte
// buffer on disk and unbuffered on a device. Every operation makes the break
// check before it acts (closeAtRunEnd alone does not), and every refusal ends
// the run through raiseFailure with the step given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "failure/failure.hpp"
#include "files/access.hpp"
#include "files/descriptor.hpp"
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

// Owned from its opening to its closing. The destructor only lets the
// descriptor go, quietly; close writes out and reports.
class OpenFile {
 public:
  OpenFile() = default;
  // As the opener hands it over: `fd` is what the bytes move through (owned
  // for a disk file, borrowed for the screen, none for NUL); `device` is set
  // for every device, a character device reached through a link included.
  OpenFile(HostFiles& host, const DeviceSinks& sinks, Fd fd, FileKind kind,
           Access access, bool device, std::int64_t sizeAtOpen);
  OpenFile(OpenFile&&) noexcept = default;
  OpenFile& operator=(OpenFile&&) noexcept = default;

  bool isOpen() const { return open_; }
  // A character device never receives the byte 0x1A and is never buffered.
  bool isDevice() const { return device_; }
  std::int64_t position() const { return position_; }
  // The file's length when it was opened (0 for a device).
  std::int64_t sizeAtOpen() const { return sizeAtOpen_; }
  // A text stream that a person reads as it comes (a terminal): each write
  // is handed on at once, so that a report on standard error never
  // overtakes the lines before it.
  void handOnEachWrite() { handOnEachWrite_ = true; }

  // Moves out.size() bytes from `position` (1-based), or from the current
  // position. Bytes past the end of the file read as zero: a cut-off library
  // is listed, not refused.
  void readRecord(std::optional<std::int64_t> position,
                  std::span<std::uint8_t> out, Step step);

  // Moves up to `count` bytes from the current position into `buffer` (whose
  // storage is reused) and gives how many arrived; fewer when the file ends
  // first. A negative count is "Illegal function call"; no memory for the
  // bytes, "Out of string space".
  std::size_t readCounted(std::int32_t count, std::vector<std::uint8_t>& buffer,
                          Step step);

  // Writes at the current position (binary) or appends (output). Nothing to
  // write moves no byte.
  void write(std::span<const std::uint8_t> bytes, Step step);
  void write(std::string_view text, Step step) {
    write(std::span<const std::uint8_t>(
              reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
          step);
  }

  // Positions past the end are allowed; below 1 is "Bad record number".
  void setPosition(std::int64_t position, Step step);

  // Cuts a binary file to length 0.
  void cutToEmpty(Step step);

  // Writes out what is buffered and closes; a file that is not open is left
  // alone.
  void close(Step step);
  // The same, without the break check: the end of the run closes whatever
  // is open, also after a break.
  void closeAtRunEnd(Step step);

 private:
  // The one positioned-read loop: up to `size` bytes from byte offset
  // `offset`, fewer at the end of the file.
  std::size_t readAt(std::uint8_t* data, std::size_t size, std::int64_t offset,
                     Step step);
  [[noreturn]] void failTransfer(int error, Step step);
  [[noreturn]] void failWrite(int error, Step step);
  // A write that took only part of its bytes: `error` is the host's cause,
  // ENOSPC when the host gave none (a short count).
  [[noreturn]] void failShortWrite(Step step, int error);
  void writeThrough(const std::uint8_t* data, std::size_t size, Step step);
  void writeToDevice(std::span<const std::uint8_t> bytes, Step step);
  void flushBuffer(Step step);

  HostFiles* host_ = nullptr;
  const DeviceSinks* sinks_ = nullptr;
  Fd fd_;
  Handed<bool, false> open_;
  bool device_ = false;
  FileKind kind_ = FileKind::kDisk;
  Access access_ = Access::kBinary;
  std::int64_t position_ = 1;  // binary access: the next byte's position
  std::int64_t sizeAtOpen_ = 0;
  unsigned column_ = 0;  // SCRN: where the next character lands
  Handed<std::size_t, 0> buffered_;
  bool handOnEachWrite_ = false;
  std::vector<std::uint8_t> buffer_;  // output to disk: kOutputBufferSize
};

}  // namespace drvlib::files
