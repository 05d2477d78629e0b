// The verdict on a library before any work, as a pure function of its size,
// its first bytes and the entries read from it: whether it is a driver
// library at all (the file holds its 4-byte header and its whole directory,
// the entry count is not negative, its first bytes are not those of another
// kind of file), and what each entry's files would meet: a driver length
// that does not cover the driver's 64-byte header, a negative or
// overflowing body offset, a name refused as a file name or naming a
// device (these leave the entry's files unwritten), a body that runs past
// the end of the file (written as far as the file holds it), and two
// entries that unpack to one file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "library/library.hpp"

namespace drvlib::output {

struct CheckedEntry {
  std::int32_t entryNumber;
  library::DirectoryEntry entry;
};

// One entry's problems, all of them.
struct EntryProblems {
  std::int32_t entryNumber = 0;
  std::string name;  // cleaned, trailing blanks dropped
  // Each problem of its driver length and body in words.
  std::vector<std::string> texts;
  // The problem of its name as a file name, or empty.
  std::string nameText;
  bool unpacks = true;     // false: its files cannot be written as asked
  bool readable = true;    // false: its body cannot be read at all
  bool shortBody = false;  // its files are written short
};

// Two entries whose files are one file: the later replaces the earlier.
struct SameFile {
  std::int32_t earlier = 0;
  std::string earlierName;
  std::int32_t later = 0;
  std::string laterName;
};

struct LibraryVerdict {
  // Why the file is not a driver library; empty when it is one.
  std::string notALibrary;
  // The file is none at all (a foreign file, a negative entry count), rather
  // than perhaps a library cut short.
  bool foreign = false;
  // The entries of a directory cut short that lie past the end of the file
  // (none when lastMissing is 0).
  std::int32_t firstMissing = 0;
  std::int32_t lastMissing = 0;
  std::vector<EntryProblems> entries;  // in entry order, those with problems
  std::vector<SameFile> sameFiles;     // in the order of the later entry

  bool sound() const {
    return notALibrary.empty() && lastMissing == 0 && entries.empty() &&
           sameFiles.empty();
  }
  // The problems of entry `entryNumber`, or nullptr.
  const EntryProblems* problemsOf(std::int32_t entryNumber) const;
  // The earlier entry that entry `entryNumber` unpacks over, or nullptr.
  const SameFile* sameFileOf(std::int32_t entryNumber) const;
};

// The verdict on the library as a whole, from its size, its entry count and
// its first bytes (at most kKindSampleSize; none tells no kind). A
// file is foreign, told in one line, when its first bytes are certainly
// those of a common kind of file, or are those of one and its directory does
// not fit or its first entry is none (a name of other bytes than printable
// ASCII and NULs, a driver length below 64, a negative body offset), or
// when its directory does not fit and its first entry is none. One whose
// directory merely does not fit is perhaps a library cut short, told
// precisely.
LibraryVerdict judgeLibrary(std::int64_t fileSize, std::int16_t entryCount,
                            std::span<const std::uint8_t> firstBytes = {});

// Adds the verdict on `entries` (those chosen, from those wholly inside the
// file) to `verdict`.
void judgeEntries(std::int64_t fileSize, std::span<const CheckedEntry> entries,
                  LibraryVerdict& verdict);

// The problem of a body of `bodyLength` bytes of which `there` are in the
// file.
std::string shortBodyText(std::int64_t there, std::int64_t bodyLength);

// How many entries of a directory of `entryCount` lie wholly inside a file
// of `fileSize` bytes.
std::int32_t entriesInsideFile(std::int64_t fileSize, std::int16_t entryCount);

}  // namespace drvlib::output
