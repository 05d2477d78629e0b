/*
 * Works out from the library's bytes alone what a run must leave behind: the files with their
 * contents, the number of completed entries and the failure that ends it, if one does. Entries are
 * taken in directory order; each is copied out, its name classified, and its outcome derived from
 * name, offset and length. The first failing entry ends the prediction. The tests inside an entry
 * are ordered too, since an entry with several faults must report the one met first.
 */
#include "library_model.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>

#include "library/library.hpp"

namespace drvlib::fuzz {

namespace {

constexpr std::size_t kEntrySize = 80;
// A driver file starts with entry bytes 16..79, the driver's own header.
constexpr std::size_t kDriverHeaderOffset = 16;
constexpr std::size_t kDriverHeaderSize = 64;

// Bytes past the end of the library read as zero.
std::array<std::uint8_t, kEntrySize> entryBytes(
    std::span<const std::uint8_t> lib, std::int32_t entryNumber) {
  // Zero-filled first, so a directory cut short still gives a full entry: with a library of 50
  // bytes, entry 1 has 46 real bytes and 34 zeros.
  std::array<std::uint8_t, kEntrySize> entry{};
  // Entry numbers start at 1, after the 4-byte library header: entry 1 begins at byte 4, entry 2
  // at byte 84.
  const std::size_t start =
      4 + static_cast<std::size_t>(entryNumber - 1) * kEntrySize;
  for (std::size_t k = 0; k < kEntrySize; ++k) {
    if (start + k < lib.size()) entry[k] = lib[start + k];
  }
  return entry;
}

enum class NameKind {
  kFile,     // lands in R2XX under `hostBase`
  kNull,     // NUL: written to nothing, no file
  kRefused,  // the run ends when the driver file is opened
};

struct EntryName {
  NameKind kind = NameKind::kFile;
  std::string hostBase;  // upper case, trailing blanks dropped
  FailureCode refusal = FailureCode::kBadFileName;
};

// Unprintable bytes become blanks before the tests, so they never cause a refusal. An all-blank
// name counts as a file with an empty base, giving ".DVR" and ".COD".
EntryName entryName(const std::array<std::uint8_t, kEntrySize>& entry) {
  std::string clean;
  for (std::size_t k = 0; k < 8; ++k) {
    const std::uint8_t b = entry[k];
    clean += (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : ' ';
  }
  EntryName result;
  if (clean.find_first_of("\"|*+,./:;<=>?[\\]") != std::string::npos) {
    result.kind = NameKind::kRefused;
    result.refusal = FailureCode::kBadFileName;
    return result;
  }
  for (char& c : clean) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  while (!clean.empty() && clean.back() == ' ') clean.pop_back();
  result.hostBase = clean;
  // Device names are compared after upper-casing and trimming, so "con" padded to eight bytes
  // matches CON.
  if (clean == "NUL") {
    result.kind = NameKind::kNull;
  } else if (clean == "CON") {
    result.kind = NameKind::kRefused;
    result.refusal = FailureCode::kBadFileMode;
  } else if (clean == "AUX" || clean == "PRN" || clean == "COM1" ||
             clean == "COM2" || clean == "COM3" || clean == "COM4" ||
             clean == "LPT1" || clean == "LPT2" || clean == "LPT3") {
    result.kind = NameKind::kRefused;
    result.refusal = FailureCode::kDeviceUnavailable;
  }
  return result;
}

// The contents one entry leaves in its files, and where it stops the run.
struct EntryOutcome {
  std::optional<FailureCode> failure;
  bool touchesFiles = false;  // its driver file was opened (on disk or NUL)
  Bytes driverFile;           // as far as it gets
  Bytes codeTail;             // only when the entry completes
};

EntryOutcome entryOutcome(std::span<const std::uint8_t> lib,
                          const std::array<std::uint8_t, kEntrySize>& entry,
                          const EntryName& name) {
  EntryOutcome outcome;
  const std::int32_t bodyOffset = drvlib::library::readLe32(entry.data() + 8);
  const std::int16_t driverLength =
      drvlib::library::readLe16(entry.data() + 16);
  // Tested before the name: an entry with this offset and a refused name reports the overflow, and
  // no file is touched.
  if (bodyOffset == INT32_MAX) {
    outcome.failure = FailureCode::kOverflow;  // bodyOffset + 1
    return outcome;
  }
  if (name.kind == NameKind::kRefused) {
    outcome.failure = name.refusal;
    return outcome;
  }
  // From here on the driver file is open and its 64 header bytes count as written, even if the
  // offset or length then stops the run.
  outcome.touchesFiles = true;
  outcome.driverFile.assign(
      entry.begin() + kDriverHeaderOffset,
      entry.begin() + kDriverHeaderOffset + kDriverHeaderSize);
  // A negative offset takes precedence over a bad length.
  if (bodyOffset < 0) {
    outcome.failure = FailureCode::kBadRecordNumber;
  } else if (driverLength <= -32705) {
    outcome.failure = FailureCode::kOverflow;  // driverLength - 64
  } else if (driverLength < static_cast<std::int16_t>(kDriverHeaderSize)) {
    outcome.failure = FailureCode::kIllegalFunctionCall;
  }
  if (outcome.failure) return outcome;
  const auto start = static_cast<std::size_t>(bodyOffset);
  const std::size_t length =
      static_cast<std::size_t>(driverLength) - kDriverHeaderSize;
  // A body starting at or past the library's end is no failure: the code tail is empty and the
  // driver file is its header alone.
  if (start < lib.size()) {
    // Cut at the library's end: in 1000 bytes, a body at 900 with length 200 yields 100 bytes.
    const std::size_t end = std::min(lib.size(), start + length);
    outcome.codeTail.assign(lib.begin() + static_cast<std::ptrdiff_t>(start),
                            lib.begin() + static_cast<std::ptrdiff_t>(end));
  }
  outcome.driverFile.insert(outcome.driverFile.end(), outcome.codeTail.begin(),
                            outcome.codeTail.end());
  return outcome;
}

}  // namespace

Expectation expectation(std::span<const std::uint8_t> lib) {
  std::array<std::uint8_t, 4> header{};
  for (std::size_t k = 0; k < header.size() && k < lib.size(); ++k) {
    header[k] = lib[k];
  }
  const std::int16_t entryCount = drvlib::library::readLe16(header.data() + 2);
  Expectation expected;
  // A zero or negative count runs no entry and expects a normal end. The 32-bit counter can step
  // past a count of 32767 and so end the loop.
  for (std::int32_t n = 1; n <= entryCount; ++n) {
    const auto entry = entryBytes(lib, n);
    const EntryName name = entryName(entry);
    EntryOutcome outcome = entryOutcome(lib, entry, name);
    // Recorded before the failure is acted on, because a failing entry can leave a partial driver
    // file. Assigning by name lets a later entry replace an earlier one; if that later entry
    // fails, the earlier one's .COD stays expected beside the new .DVR.
    if (name.kind == NameKind::kFile && outcome.touchesFiles) {
      expected.files[name.hostBase + ".DVR"] = std::move(outcome.driverFile);
      if (!outcome.failure) {
        expected.files[name.hostBase + ".COD"] = std::move(outcome.codeTail);
      }
    }
    if (outcome.failure) {
      expected.failure = outcome.failure;
      return expected;
    }
    // Reached only by entries that did not fail, so the count excludes the one that stops the run.
    expected.completedEntries = n;
  }
  return expected;
}

}  // namespace drvlib::fuzz
