#include "run/run_flow.hpp"

#include <array>
#include <string>

#include "failure/break_check.hpp"
#include "library/library.hpp"
#include "library/text_cleaning.hpp"
#include "output/extraction.hpp"
#include "output/listings.hpp"

namespace drvlib::run {

void closeRunFiles(RunFiles& open,
                   const std::function<void(const RunFailure&)>& onFailure) {
  struct Closing {
    files::OpenFile& file;
    Step step;
  };
  const std::array<Closing, 5> closing{{
      {open.library, Step::kCloseLibrary},
      {open.listing, Step::kCloseListing},
      {open.commaListing, Step::kCloseCommaListing},
      {open.debugListing, Step::kCloseDebugListing},
      {open.extracted, Step::kCloseUnfinishedFile},
  }};
  for (const Closing& item : closing) {
    try {
      files::closeFile(item.file, item.step);
    } catch (const RunFailure& failure) {
      onFailure(failure);
    }
  }
}

void processLibrary(const RunSettings& settings, files::FileSystem& files,
                    RunFiles& open) {
  open.library = library::openLibrary(files, settings.libraryName);
  checkBreak();
  open.listing =
      files::openOutput(files, settings.listingName, Step::kOpenListing);
  const bool wantComma = isYes(settings.wantCommaListing);
  const bool wantDebug = isYes(settings.wantDebugListing);
  const bool wantDrivers = isYes(settings.wantDriverFiles);
  const bool wantCodeTails = isYes(settings.wantCodeTails);
  if (wantComma) {
    checkBreak();
    open.commaListing = files::openOutput(files, settings.commaListingName,
                                          Step::kOpenCommaListing);
  }
  if (wantDebug) {
    checkBreak();
    open.debugListing = files::openOutput(files, settings.debugListingName,
                                          Step::kOpenDebugListing);
  }

  const std::int16_t entryCount =
      library::readHeader(open.library).entryCount();
  output::writeCountLine(open.listing, entryCount, settings.libraryName);

  library::EntryVisit visit;
  std::string cleanName;
  std::string cleanShort;
  std::string cleanLong;
  output::BodyBuffer body;
  for (std::int32_t entryNumber = 1; entryNumber <= entryCount;
       ++entryNumber) {
    library::readEntry(open.library, entryNumber, visit);
    library::cleanText(visit.entry.driverName(), false, cleanName);
    library::cleanText(visit.entry.shortText(), false, cleanShort);
    library::cleanText(visit.entry.longText(), true, cleanLong);
    if (wantDrivers) {
      output::writeDriverFile(files, open.library, open.extracted,
                              settings.targetDir, cleanName, visit, body);
    }
    if (wantCodeTails) {
      output::writeCodeTailFile(files, open.library, open.extracted,
                                settings.targetDir, cleanName, visit, body);
    }
    const output::EntryLineData line{entryNumber, settings.targetDir,
                                     cleanName, cleanShort, cleanLong};
    output::writeEntryLine(open.listing, line);
    if (wantComma) output::writeCommaLine(open.commaListing, line);
    if (wantDebug) output::writeDebugLine(open.debugListing, line, visit.entry);
  }
  output::writeListingEnd(open.listing);
}

}  // namespace drvlib::run
