// One open file and the transfers on it (open_file.cpp, file_reading.cpp,
// file_writing.cpp), made of its pieces: the blocks read ahead (ReadAhead)
// and the output buffer (OutputBuffer). Binary access moves bytes
// unbuffered at a 1-based position; output access appends through a 512-byte
// buffer on disk and unbuffered on a device. Every operation makes the break
// check before it acts (closeAtRunEnd alone does not), and every refusal ends
// the run through raiseFailure with the step given.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "failure/failure.hpp"
#include "files/access.hpp"
#include "files/descriptor.hpp"
#include "files/host_files.hpp"
#include "files/output_buffer.hpp"
#include "files/read_ahead.hpp"
#include "files/replacement.hpp"

namespace drvlib::files {

inline constexpr std::size_t kOutputBufferSize = 512;
// A text stream (standard output of the command line) is written in blocks
// of this size: the 512-byte blocks are the listing files' own.
inline constexpr std::size_t kTextStreamBlock = std::size_t{64} * 1024;
// Room past the block for one line formatted in place (lineSpace).
inline constexpr std::size_t kLineRoom = 1024;
// The counted reads of a file read in blocks (the bodies of a library) are
// served from blocks of this size.
inline constexpr std::size_t kCountedReadBlock = std::size_t{1024} * 1024;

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
  // The host file's device and inode, when the opener learnt them.
  std::optional<FileIdentity> hostIdentity() const { return identity_; }
  // What the host says of the open file now: 0, or -1 with errno set.
  int describe(FileFacts& facts) const {
    return fd_.valid() ? host_->describe(fd_.get(), facts) : -1;
  }
  void setHostIdentity(FileIdentity identity) { identity_ = identity; }
  // What the host said of the file when the opener asked, if it asked.
  const std::optional<FileFacts>& factsAtOpen() const { return factsAtOpen_; }
  void noteFactsAtOpen(const FileFacts& facts) { factsAtOpen_ = facts; }
  // How many reads the host has been asked for: with one, every byte read
  // is of one state of the file, whatever happened to it after.
  std::size_t hostReads() const { return hostReads_; }
  // The opener was refused stronger access first, with host error `error`,
  // and took weaker access: a transfer refused later for the access it
  // lacks is reported as that first refusal.
  void noteWeakerAccess(int error) { weakerAccessCause_ = error; }
  // A text stream that a person reads as it comes (a terminal): each write
  // is handed on at once, so that a report on standard error never
  // overtakes the lines before it.
  void handOnEachWrite() { handOnEachWrite_ = true; }

  // Moves out.size() bytes from `position` (1-based), or from the current
  // position. Bytes past the end of the file read as zero: a cut-off library
  // is listed, not refused.
  void readRecord(std::optional<std::int64_t> position,
                  std::span<std::uint8_t> out, Step step);

  // readRecord reads ahead in blocks of `blockSize` bytes and serves later
  // records from the block: for a file nothing writes into while it is
  // read (the library), which then costs one host read per block instead of
  // one per record. The records and their zero fill stay the same.
  // viewCounted then reads ahead too, in blocks of kCountedReadBlock bytes
  // of their own, so that the bodies between the records do not push the
  // records' block out.
  void readRecordsInBlocks(std::size_t blockSize) {
    readAheadSize_ = blockSize;
  }

  // Moves up to `count` bytes from the current position into `buffer` (whose
  // storage is reused) and gives how many arrived; fewer when the file ends
  // first. A negative count is "Illegal function call"; no memory for the
  // bytes, "Out of string space".
  std::size_t readCounted(std::int32_t count, std::vector<std::uint8_t>& buffer,
                          Step step);
  // The same bytes, viewed where they lie: in the counted block of a file
  // read in blocks, otherwise in `buffer`. The view holds until the next
  // read of this file. A block that the host refuses to read is given up
  // for the exact bytes alone, read as readCounted reads them, so that a
  // failure is reported for the count whose bytes it hits, as without the
  // block.
  std::span<const std::uint8_t> viewCounted(std::int32_t count,
                                            std::vector<std::uint8_t>& buffer,
                                            Step step);

  // One piece of what writePieces writes, and the step a failure inside it
  // is reported at.
  struct Piece {
    std::span<const std::uint8_t> bytes;
    Step step;
  };
  // Writes the pieces one after the other, as write would one by one, in as
  // few host calls as the host allows (one, for a disk file in binary
  // access). What lands and what is reported are those of the separate
  // writes: a short write stops at the same byte either way, and is
  // reported at the step of the piece it stops in; one that stops where a
  // piece ends is gone on from, as the next separate write would.
  void writePieces(std::span<const Piece> pieces);

  // Writes at the current position (binary) or appends (output). Nothing to
  // write moves no byte.
  void write(std::span<const std::uint8_t> bytes, Step step);
  void write(std::string_view text, Step step) {
    write(std::span<const std::uint8_t>(
              reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
          step);
  }

  // Output access to a disk file: room for a line of up to `most` bytes
  // right after what is buffered, for the line to be formatted in place and
  // handed over with takeLine; nullptr where a line goes through write
  // (a device, a text stream, binary access, a line longer than the room).
  char* lineSpace(std::size_t most);
  // The line formatted at lineSpace, ending before `end`: taken as
  // write(line, step) takes it, each 512-byte block it fills written out.
  void takeLine(const char* end, Step step);

  // Positions past the end are allowed; below 1 is "Bad record number".
  void setPosition(std::int64_t position, Step step);

  // The file is to hold exactly what is written into it: whenever it is
  // closed (at its own step, at the end of a run, or at once after a full
  // disk), it is cut at the end of the bytes written through it, so that an
  // older, longer file leaves no tail. The old bytes are written over, never
  // cut away first: a file cut to length 0 is written out at its close on
  // some file systems, one flush per replaced file.
  void holdOnlyWhatIsWritten() { cutAtClose_ = true; }

  // Writes out what is buffered, and keeps the file open.
  void flush(Step step) { flushBuffer(step); }

  // The file is a temporary one that close() puts in place of its name
  // (see Replacement); closed any other way, it is removed.
  void replaceAtClose(Replacement replacement) {
    replacement_.emplace(std::move(replacement));
  }
  // What close() did with such a file: its name, and whether an existing
  // file was kept in its place. Nothing for any other file.
  const Replacement* replacement() const {
    return replacement_ ? &*replacement_ : nullptr;
  }

  // Writes out what is buffered and closes; a file that is not open is left
  // alone. A failed cut is reported at `step`.
  void close(Step step);
  // close() for a file read only, its descriptor handed over unclosed, for
  // the caller to close (with others, in one call). A file that is not open
  // hands over none.
  Fd handOverDescriptor();
  // The same, without the break check: the end of the run closes whatever
  // is open, also after a break. A file to be put in place is unfinished
  // here: it is removed, and its name keeps what it held.
  void closeAtRunEnd(Step step);

 private:
  // The one positioned-read loop: up to `size` bytes from byte offset
  // `offset`, fewer at the end of the file.
  std::size_t readAt(std::uint8_t* data, std::size_t size, std::int64_t offset,
                     Step step);
  // One host read, counted.
  ssize_t hostReadAt(std::uint8_t* data, std::size_t size, std::int64_t offset);
  // The same loop without a report: -1, errno set, when the host refuses.
  ssize_t tryReadAt(std::uint8_t* data, std::size_t size, std::int64_t offset);
  // What is written makes the blocks read ahead stale.
  void dropReadAhead();
  [[noreturn]] void failTransfer(int error, Step step);
  // Closes the file without putting it in place (a replacement is
  // removed): after a break, at the end of the run, or after a full disk.
  void closeUnfinished(Step step);
  // The buffer dropped and the file cut (see holdOnlyWhatIsWritten); a
  // failed cut lets the descriptor go and is reported at `step`.
  void cutAtClose(Step step);
  void closeDescriptor(Step step);
  // Cuts the file at the end of what was written, when it was longer.
  // False, errno set, when the host refuses.
  bool cutAtWrittenEnd();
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
  // Binary access: the end of the bytes written, as a byte offset.
  std::int64_t writtenEnd_ = 0;
  bool cutAtClose_ = false;
  // readRecord's block, of readAheadSize_ bytes, and viewCounted's.
  std::size_t readAheadSize_ = 0;
  ReadAhead recordBlock_;
  ReadAhead countedBlock_;
  int weakerAccessCause_ = 0;
  std::optional<FileIdentity> identity_;
  std::optional<FileFacts> factsAtOpen_;
  std::size_t hostReads_ = 0;
  unsigned column_ = 0;  // SCRN: where the next character lands
  bool handOnEachWrite_ = false;
  // Output to disk: kOutputBufferSize, and kLineRoom for lineSpace; a text
  // stream: kTextStreamBlock.
  OutputBuffer buffer_;
  std::optional<Replacement> replacement_;
};

}  // namespace drvlib::files
