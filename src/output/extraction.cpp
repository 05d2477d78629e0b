#include "output/extraction.hpp"

#include <array>
#include <string>

#include "failure/break_check.hpp"
#include "output/listings.hpp"

namespace drvlib::output {

namespace {

// The steps of one kind of file, so that a report tells the driver file and
// the code-tail file apart.
struct FileSteps {
  Step open;
  Step position;
  Step length;
  Step read;
  Step write;
  Step close;
  Step rewind;
};

constexpr FileSteps kDriverSteps{
    Step::kOpenDriverFile,  Step::kPositionDriverBody, Step::kDriverBodyLength,
    Step::kReadDriverBody,  Step::kWriteDriverBody,    Step::kCloseDriverFile,
    Step::kRewindDriverEntry};

constexpr FileSteps kCodeTailSteps{
    Step::kOpenCodeTail,     Step::kPositionCodeTailBody,
    Step::kCodeTailBodyLength, Step::kReadCodeTailBody,
    Step::kWriteCodeTailBody, Step::kCloseCodeTail,
    Step::kRewindCodeTailEntry};

// The header lands at file offsets 0, 2, 6, 8 and 24, one write per field
// of the entry: driverLength, carriedLong, carriedWord, shortText, longText.
constexpr std::array<std::size_t, 6> kHeaderFieldBounds = {0, 2, 6, 8, 24, 64};

void writeOne(files::FileSystem& files, files::OpenFile& library,
              files::OpenFile& file, std::string_view targetDir,
              std::string_view cleanName, std::string_view extension,
              const library::EntryVisit& visit, BodyBuffer& body,
              const FileSteps& steps, bool withHeader) {
  checkBreak();
  if (!isAcceptableDriverName(cleanName)) {
    raiseFailure(FailureCode::kBadFileName, steps.open);
  }
  std::string name;
  name.reserve(targetDir.size() + 1 + cleanName.size() + extension.size());
  name.append(targetDir).append("\\").append(cleanName).append(extension);
  file = files::openBinary(files, name, steps.open);
  // The file holds exactly what this run writes into it: an older, longer
  // file of the same name must not leave its tail behind.
  files::truncateFile(file, steps.open);

  if (withHeader) {
    const auto header = visit.entry.driverHeader();
    for (std::size_t i = 0; i + 1 < kHeaderFieldBounds.size(); ++i) {
      checkBreak();
      files::writeBytes(
          file,
          header.subspan(kHeaderFieldBounds[i],
                         kHeaderFieldBounds[i + 1] - kHeaderFieldBounds[i]),
          Step::kWriteDriverHeader);
    }
  }

  checkBreak();
  files::setPosition(library, visit.bodyPosition, steps.position);
  checkBreak();
  const std::int16_t length =
      bodyLength(visit.entry.driverLength(), steps.length);
  checkBreak();
  const std::size_t got = files::readCounted(library, length, body, steps.read);
  checkBreak();
  files::writeBytes(file, std::span<const std::uint8_t>(body.data(), got),
                    steps.write);
  checkBreak();
  files::closeFile(file, steps.close);
  checkBreak();
  files::setPosition(library, visit.entryPosition, steps.rewind);
}

}  // namespace

bool isAcceptableDriverName(std::string_view cleanName) {
  constexpr std::string_view kRefused = "\"|*+,./:;<=>?[\\]";
  return cleanName.find_first_of(kRefused) == std::string_view::npos;
}

void writeDriverFile(files::FileSystem& files, files::OpenFile& library,
                     files::OpenFile& file, std::string_view targetDir,
                     std::string_view cleanName,
                     const library::EntryVisit& visit, BodyBuffer& body) {
  writeOne(files, library, file, targetDir, cleanName, ".dvr", visit, body,
           kDriverSteps, true);
}

void writeCodeTailFile(files::FileSystem& files, files::OpenFile& library,
                       files::OpenFile& file, std::string_view targetDir,
                       std::string_view cleanName,
                       const library::EntryVisit& visit, BodyBuffer& body) {
  writeOne(files, library, file, targetDir, cleanName, ".cod", visit, body,
           kCodeTailSteps, false);
}

}  // namespace drvlib::output
