// Unpacking one entry into its driver file (the 64 header bytes of the
// directory entry, then the body) and its code-tail file (the body alone),
// inside the target subdirectory, which is never created.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/name_resolution.hpp"
#include "files/opener.hpp"
#include "library/library.hpp"

namespace drvlib::output {

// A body between its read and its write: read once for both files of an
// entry. `bytes` is the storage it is read into when it is not viewed where
// the library's read-ahead holds it, reused from entry to entry.
struct BodyBuffer {
  std::vector<std::uint8_t> bytes;
  // The body last read, and the entry it belongs to (0: none). It holds
  // until the library is read again: the code-tail file of the same entry
  // takes it in place of a second read.
  std::span<const std::uint8_t> held;
  std::int32_t heldFor = 0;
};

// Where the unpacked files of a run are opened. The name a file gets from
// its entry, and the opener and transfers that write it, are the same for
// every target; a target only decides which directory the name is looked up
// in.
class ExtractionTarget {
 public:
  virtual ~ExtractionTarget() = default;
  // Opens the file for `cleanName` (already accepted) and `extension`
  // (".dvr" or ".cod") for binary access; a closed file when it is to be
  // left as it stands, and then nothing of it is read or written.
  virtual files::OpenFile open(std::string_view cleanName,
                               std::string_view extension, Step step) = 0;
  // The file opened last, `file`, has been written and closed.
  virtual void written(const files::OpenFile& /*file*/) {}
};

// The target subdirectory `targetDir` on drive C:, by the name rules:
// targetDir, "\", cleanName, extension, each name judged whole. The
// directory is resolved once, walked when the first file needs it, and kept
// open while the target lasts.
class DriveTarget final : public ExtractionTarget {
 public:
  DriveTarget(files::FileSystem& fileSystem, std::string_view targetDir)
      : fileSystem_(fileSystem),
        names_(targetDir, files::Access::kBinary, fileSystem.drives()),
        directory_(fileSystem) {}
  files::OpenFile open(std::string_view cleanName, std::string_view extension,
                       Step step) override;

 private:
  files::FileSystem& fileSystem_;
  files::DirectoryResolution names_;
  files::KeptDirectory directory_;
  std::string name_;  // the file's name inside the directory, reused
};

// `file` is the slot the open driver file is held in, so that the end of the
// run closes it when a step fails half-way.
void writeDriverFile(ExtractionTarget& target, files::OpenFile& library,
                     files::OpenFile& file, std::string_view cleanName,
                     const library::EntryVisit& visit, BodyBuffer& body);

void writeCodeTailFile(ExtractionTarget& target, files::OpenFile& library,
                       files::OpenFile& file, std::string_view cleanName,
                       const library::EntryVisit& visit, BodyBuffer& body);

// Names refused before they reach the name rules: a driver name can never
// reach another directory, so the separators are refused along with the
// characters the rules refuse.
bool isAcceptableDriverName(std::string_view cleanName);

}  // namespace drvlib::output
