#include "run/run_flow.hpp"

#include <array>
#include <string>

#include "library/library.hpp"
#include "library/text_cleaning.hpp"
#include "output/extraction.hpp"
#include "output/listings.hpp"

namespace drvlib::run {

void closeRunFiles(RunFiles& runFiles,
                   const std::function<void(const RunFailure&)>& onFailure) {
  struct Closing {
    files::OpenFile& file;
    Step step;
  };
  const std::array<Closing, 5> closing{{
      {runFiles.library, Step::kCloseLibrary},
      {runFiles.listing, Step::kCloseListing},
      {runFiles.commaListing, Step::kCloseCommaListing},
      {runFiles.debugListing, Step::kCloseDebugListing},
      {runFiles.extracted, Step::kCloseUnfinishedFile},
  }};
  for (const Closing& item : closing) {
    try {
      item.file.closeAtRunEnd(item.step);
    } catch (const RunFailure& failure) {
      onFailure(failure);
    }
  }
}

// Every file operation makes the break check before it acts.
void processLibrary(const RunSettings& settings,
                    files::FileSystem& fileSystem, RunFiles& runFiles) {
  runFiles.library = library::openLibrary(fileSystem, settings.libraryName);
  runFiles.listing =
      files::openOutput(fileSystem, settings.listingName, Step::kOpenListing);
  const bool wantComma = isYes(settings.wantCommaListing);
  const bool wantDebug = isYes(settings.wantDebugListing);
  const bool wantDrivers = isYes(settings.wantDriverFiles);
  const bool wantCodeTails = isYes(settings.wantCodeTails);
  if (wantComma) {
    runFiles.commaListing = files::openOutput(
        fileSystem, settings.commaListingName, Step::kOpenCommaListing);
  }
  if (wantDebug) {
    runFiles.debugListing = files::openOutput(
        fileSystem, settings.debugListingName, Step::kOpenDebugListing);
  }

  // One line buffer for every listing; once grown to the longest line it
  // allocates no more.
  output::LineBuffer line;
  line.reserve(1024);
  const std::int16_t entryCount =
      library::readHeader(runFiles.library).entryCount();
  output::writeCountLine(runFiles.listing, line, entryCount,
                         settings.libraryName);

  library::EntryVisit visit;
  std::string cleanName;
  std::string cleanShort;
  std::string cleanLong;
  output::BodyBuffer body;
  using library::TextForm;
  for (std::int32_t entryNumber = 1; entryNumber <= entryCount;
       ++entryNumber) {
    library::readEntry(runFiles.library, entryNumber, visit);
    library::cleanText(visit.entry.driverName(), TextForm::kPlain, cleanName);
    library::cleanText(visit.entry.shortText(), TextForm::kPlain, cleanShort);
    library::cleanText(visit.entry.longText(), TextForm::kLong, cleanLong);
    if (wantDrivers) {
      output::writeDriverFile(fileSystem, runFiles.library, runFiles.extracted,
                              settings.targetDir, cleanName, visit, body);
    }
    if (wantCodeTails) {
      output::writeCodeTailFile(fileSystem, runFiles.library,
                                runFiles.extracted, settings.targetDir,
                                cleanName, visit, body);
    }
    const output::EntryLineData data{entryNumber, settings.targetDir,
                                     cleanName, cleanShort, cleanLong};
    output::writeEntryLine(runFiles.listing, line, data);
    if (wantComma) output::writeCommaLine(runFiles.commaListing, line, data);
    if (wantDebug) {
      output::writeDebugLine(runFiles.debugListing, line, data, visit.entry);
    }
  }
  output::writeListingEnd(runFiles.listing, line);
}

}  // namespace drvlib::run
