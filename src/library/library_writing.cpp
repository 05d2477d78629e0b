/*
 * Turns driver files into the parts of a library: a file name gives an entry name, a file's size
 * and first bytes are checked, the body offsets are worked out, and the header and entry bytes are
 * put together. A refusal comes back as text in the result, never as a half-filled answer, and no
 * state is kept between calls. makeHeader and makeEntry check nothing, so their count and offsets
 * should come from a layout that plainLayout accepted.
 */
#include "library/library_writing.hpp"

#include <algorithm>
#include <limits>

#include "files/name_rules.hpp"
#include "text/ascii_text.hpp"

namespace drvlib::library {

namespace {

constexpr std::string_view kDriverEnding = ".DVR";

// Shifting, not copying memory, puts the low byte first on any host. `width` must not pass 8, as a
// 64-bit value cannot be shifted further.
void putLe(std::uint8_t* at, std::uint64_t value, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    at[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// Refused in a name: what the name rules refuse, the separators, the dot
// that would start an extension, and the bytes the listings show as blanks.
bool isNameByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte <= 0x7E && !files::isRefusedNameChar(c) &&
         c != '\\' && c != '/' && c != '.';
}

}  // namespace

EntryNameOf entryNameOfFile(std::string_view baseName) {
  EntryNameOf result;
  std::string name(baseName);
  // Without this test a name shorter than the ending would make the start of the substring wrap
  // around.
  if (name.size() >= kDriverEnding.size()) {
    const std::string ending = text::upperAscii(
        std::string_view(name).substr(name.size() - kDriverEnding.size()));
    // One ending at most is taken off.
    if (ending == kDriverEnding)
      name.resize(name.size() - kDriverEnding.size());
  }
  name = text::upperAscii(name);
  // The length comes first because it keeps the copy below inside the 8 bytes; a name that is both
  // too long and dotted is thus reported for its length. An empty name passes the byte test.
  if (name.size() > result.name.size()) {
    result.problem = "gives an entry name of " + std::to_string(name.size()) +
                     " characters; at most 8";
  } else if (!std::all_of(name.begin(), name.end(), isNameByte)) {
    result.problem = "gives an entry name the name rules refuse";
  } else if (files::reservedDevice(name) != files::ReservedDevice::kNone) {
    result.problem = "gives an entry name that names a device";
  }
  if (!result.problem.empty()) return result;
  result.name.fill(' ');
  std::copy(name.begin(), name.end(), result.name.begin());
  return result;
}

std::optional<std::string> driverFileProblem(
    std::int64_t fileSize, std::span<const std::uint8_t> start) {
  const std::string size = std::to_string(fileSize);
  // The second half guards the read of driverLength from `start` below.
  if (fileSize < static_cast<std::int64_t>(kDriverHeaderSize) ||
      start.size() < kDriverHeaderSize) {
    return "is " + size + " bytes, shorter than a driver's 64-byte header";
  }
  if (fileSize > kLongestDriver) {
    return "is " + size + " bytes, longer than the 32767 a driver can be";
  }
  const std::int16_t driverLength = readLe16(start.data());
  // driverLength is signed, so a stored negative value never matches: the size is at least 64
  // here.
  if (driverLength != fileSize) {
    return "is " + size + " bytes, but its driverLength says " +
           std::to_string(driverLength);
  }
  return std::nullopt;
}

PlainLayout plainLayout(std::span<const std::int64_t> driverLengths) {
  PlainLayout layout;
  if (driverLengths.size() > kMostEntries) {
    layout.problem = std::to_string(driverLengths.size()) +
                     " entries; a library holds at most 32767";
    return layout;
  }
  const auto header = static_cast<std::int64_t>(kDriverHeaderSize);
  // Counted in 64 bits, so that an offset past the 32-bit limit is seen and not wrapped.
  std::int64_t at =
      static_cast<std::int64_t>(kHeaderSize) +
      static_cast<std::int64_t>(kEntrySize * driverLengths.size());
  layout.bodyOffsets.reserve(driverLengths.size());
  for (const std::int64_t length : driverLengths) {
    // The start of a body is what must fit; the last body may end past the limit.
    if (at > std::numeric_limits<std::int32_t>::max()) {
      layout.problem = "a body would start at offset " + std::to_string(at) +
                       ", past the signed 32-bit range";
      layout.bodyOffsets.clear();
      return layout;
    }
    layout.bodyOffsets.push_back(static_cast<std::int32_t>(at));
    // The first 64 bytes of a driver are in its entry, so a driver of just 64 adds nothing and the
    // next body gets the same offset. A shorter length counts as no body and never moves the
    // offset back.
    at += std::max<std::int64_t>(length - header, 0);
  }
  layout.size = at;
  return layout;
}

LibraryHeader makeHeader(std::array<std::uint8_t, 2> headerWord0,
                         std::size_t entryCount) {
  LibraryHeader header;
  header.raw[0] = headerWord0[0];
  header.raw[1] = headerWord0[1];
  // Just the low 16 bits are stored: a count of 65536 would be written as 0.
  putLe(header.raw.data() + 2, entryCount, 2);
  return header;
}

DirectoryEntry makeEntry(
    std::span<const std::uint8_t, 8> name,
    std::span<const std::uint8_t, 4> entryReserved, std::int32_t bodyOffset,
    std::span<const std::uint8_t, kDriverHeaderSize> driverHeader) {
  // The four pieces fill bytes 0..7, 8..11, 12..15 and 16..79, which is the whole entry.
  DirectoryEntry entry;
  std::copy(name.begin(), name.end(), entry.raw.begin());
  putLe(entry.raw.data() + 8, static_cast<std::uint32_t>(bodyOffset), 4);
  std::copy(entryReserved.begin(), entryReserved.end(), entry.raw.begin() + 12);
  std::copy(driverHeader.begin(), driverHeader.end(),
            entry.raw.begin() + kDriverHeaderOffset);
  return entry;
}

}  // namespace drvlib::library
