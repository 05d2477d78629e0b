#include "output/extraction.hpp"

#include <array>
#include <string>

#include "breaks/break_check.hpp"
#include "files/name_rules.hpp"

namespace drvlib::output {

namespace {

// One kind of unpacked file: its extension, whether the entry's 64 header
// bytes go in front of the body, and its steps, so that a report tells the
// driver file and the code-tail file apart.
struct ExtractedKind {
  std::string_view extension;
  bool headerFirst;
  Step open;
  Step position;
  Step length;
  Step read;
  Step write;
  Step close;
  Step rewind;
};

constexpr ExtractedKind kDriverFile{".dvr",
                                    true,
                                    Step::kOpenDriverFile,
                                    Step::kPositionDriverBody,
                                    Step::kDriverBodyLength,
                                    Step::kReadDriverBody,
                                    Step::kWriteDriverBody,
                                    Step::kCloseDriverFile,
                                    Step::kRewindDriverEntry};

constexpr ExtractedKind kCodeTailFile{".cod",
                                      false,
                                      Step::kOpenCodeTail,
                                      Step::kPositionCodeTailBody,
                                      Step::kCodeTailBodyLength,
                                      Step::kReadCodeTailBody,
                                      Step::kWriteCodeTailBody,
                                      Step::kCloseCodeTail,
                                      Step::kRewindCodeTailEntry};

// The header's fields, in file order: driverLength, carriedLong,
// carriedWord, shortText, longText. They land as one write per field would
// land them: a full disk stops in the same field.
constexpr std::array<std::size_t, 6> kHeaderFieldBounds = {
    0, 2, 6, 8, 24, library::kDriverHeaderSize};

// Every file operation makes the break check before it acts.
void writeExtracted(ExtractionTarget& target, files::OpenFile& library,
                    files::OpenFile& file, std::string_view cleanName,
                    const library::EntryVisit& visit, BodyBuffer& body,
                    const ExtractedKind& kind) {
  // A body read for this entry's other file is this one's too; any other
  // is stale.
  const bool bodyHeld = body.heldFor == visit.entryPosition &&
                        body.heldFor != 0 && !kind.headerFirst;
  body.heldFor = 0;
  if (!isAcceptableDriverName(cleanName)) {
    raiseFailure(FailureCode::kBadFileName, kind.open);
  }
  file = target.open(cleanName, kind.extension, kind.open);
  if (!file.isOpen()) return;
  // The file holds exactly what this run writes into it: an older, longer
  // file of the same name must not leave its tail behind.
  file.holdOnlyWhatIsWritten();

  std::array<files::OpenFile::Piece, kHeaderFieldBounds.size()> pieces{};
  std::size_t count = 0;
  if (kind.headerFirst) {
    const auto header = visit.entry.driverHeader();
    for (std::size_t i = 0; i + 1 < kHeaderFieldBounds.size(); ++i) {
      pieces[count++] = {
          header.subspan(kHeaderFieldBounds[i],
                         kHeaderFieldBounds[i + 1] - kHeaderFieldBounds[i]),
          Step::kWriteDriverHeader};
    }
  }
  // The header is written before the body is looked for: a body that cannot
  // be had (a negative offset, a length short of the header, a refused
  // read) is reported once the header is in the file, or once the header
  // has met a full disk, which is then the failure. The body read first
  // only lets both go out in one write.
  std::span<const std::uint8_t> bytes = body.held;
  try {
    library.setPosition(visit.bodyPosition, kind.position);
    const std::int16_t length =
        library::bodyLength(visit.entry.driverLength(), kind.length);
    if (bodyHeld) {
      checkBreak();
    } else {
      bytes = library.viewCounted(length, body.bytes, kind.read);
    }
  } catch (const RunFailure&) {
    file.writePieces(std::span(pieces.data(), count));
    throw;
  }
  body.held = bytes;
  pieces[count++] = {bytes, kind.write};
  file.writePieces(std::span(pieces.data(), count));
  file.close(kind.close);
  target.written(file);
  library.setPosition(visit.entryPosition, kind.rewind);
  body.heldFor = visit.entryPosition;
}

}  // namespace

files::OpenFile DriveTarget::open(std::string_view cleanName,
                                  std::string_view extension, Step step) {
  name_.assign(cleanName).append(extension);
  return files::open(
      fileSystem_,
      files::Target(names_.resolve(name_),
                    files::TargetSubdirectory{names_.directory(), directory_}),
      files::Access::kBinary, step, files::Role::kOutput);
}

bool isAcceptableDriverName(std::string_view cleanName) {
  // The name rules' refused characters, the separators and the dot.
  for (const char c : cleanName) {
    if ((files::isRefusedNameChar(c) &&
         static_cast<unsigned char>(c) >= 0x20) ||
        c == '\\' || c == '/' || c == '.') {
      return false;
    }
  }
  return true;
}

void writeDriverFile(ExtractionTarget& target, files::OpenFile& library,
                     files::OpenFile& file, std::string_view cleanName,
                     const library::EntryVisit& visit, BodyBuffer& body) {
  writeExtracted(target, library, file, cleanName, visit, body, kDriverFile);
}

void writeCodeTailFile(ExtractionTarget& target, files::OpenFile& library,
                       files::OpenFile& file, std::string_view cleanName,
                       const library::EntryVisit& visit, BodyBuffer& body) {
  writeExtracted(target, library, file, cleanName, visit, body, kCodeTailFile);
}

}  // namespace drvlib::output
