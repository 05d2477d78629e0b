/*
 * Walks a library's entries, unpacking and listing each one, and flushes or closes the files the
 * walk uses. processLibrary opens the files, turns the settings into a WalkPlan and hands over to
 * walkLibrary, which a caller with its own open files can also use directly. The open files live
 * in the caller's RunFiles, so closeRunFiles can still reach them after an exception has left the
 * walk.
 */
#include "run/run_flow.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "breaks/break_check.hpp"
#include "library/library.hpp"
#include "library/text_cleaning.hpp"
#include "output/extraction.hpp"
#include "output/listings.hpp"
#include "run/entry_reader.hpp"
#include "text/ascii_text.hpp"

namespace drvlib::run {

void closeRunFiles(RunFiles& runFiles, Closing closing,
                   const std::function<void(const RunFailure&)>& onFailure) {
  struct File {
    files::OpenFile& file;
    Step step;
    bool ofLibraryRun;
  };
  // The order of the rows is the order of closing. The display shares the listing's step, so a
  // failure of either is reported at the same location. A kLibraryRun closing takes only the first
  // and last rows.
  const std::array<File, 6> files{{
      {runFiles.library, Step::kCloseLibrary, true},
      {runFiles.display, Step::kCloseListing, false},
      {runFiles.listing, Step::kCloseListing, false},
      {runFiles.commaListing, Step::kCloseCommaListing, false},
      {runFiles.debugListing, Step::kCloseDebugListing, false},
      {runFiles.extracted, Step::kCloseUnfinishedFile, true},
  }};
  for (const File& item : files) {
    if (closing == Closing::kLibraryRun && !item.ofLibraryRun) continue;
    // Caught inside the loop, so that one file's failed close does not keep the files after it
    // from being closed. An exception thrown by onFailure itself would still end the loop.
    try {
      item.file.closeAtRunEnd(item.step);
    } catch (const RunFailure& failure) {
      onFailure(failure);
    }
  }
}

void flushOutputs(RunFiles& runFiles, Flushing flushing,
                  const std::function<void(const RunFailure&)>& onFailure) {
  const auto writeOut = [&] {
    for (files::OpenFile* output :
         {&runFiles.listing, &runFiles.commaListing, &runFiles.debugListing,
          &runFiles.display}) {
      // Caught for each file, so a failure on one listing still lets the others be written out. A
      // BreakRun is not caught here and leaves the whole loop.
      try {
        output->flush(Step::kWriteEntryLine);
      } catch (const RunFailure& failure) {
        onFailure(failure);
      }
    }
  };
  if (flushing == Flushing::kDuringRun) {
    writeOut();
    return;
  }
  // The try surrounds the whole loop, not one file: a break during the comma listing's write also
  // skips the debug listing and the display.
  try {
    writeOut();
  } catch (const BreakRun&) {
    // Given up, no failure of its own: the end goes on.
  }
}

// Every file operation makes the break check before it acts.
void processLibrary(const RunSettings& settings, files::FileSystem& fileSystem,
                    RunFiles& runFiles) {
  // The library comes first, so a failure to open it leaves the outputs unopened. Each file goes
  // into runFiles as soon as it is open; if a later open throws, the closing still finds the
  // earlier ones.
  runFiles.library = library::openLibrary(fileSystem, settings.libraryName);
  runFiles.listing =
      files::openOutput(fileSystem, settings.listingName, Step::kOpenListing);
  // The plan's names are views into settings, which must outlive the walk. With no patterns and no
  // watch set, the walk lists and unpacks every entry.
  WalkPlan plan;
  plan.libraryName = settings.libraryName;
  plan.targetDir = settings.targetDir;
  plan.commaListing = isYes(settings.wantCommaListing);
  plan.debugListing = isYes(settings.wantDebugListing);
  plan.driverFiles = isYes(settings.wantDriverFiles);
  plan.codeTails = isYes(settings.wantCodeTails);
  if (plan.commaListing) {
    runFiles.commaListing = files::openOutput(
        fileSystem, settings.commaListingName, Step::kOpenCommaListing);
  }
  if (plan.debugListing) {
    runFiles.debugListing = files::openOutput(
        fileSystem, settings.debugListingName, Step::kOpenDebugListing);
  }
  output::DriveTarget target(fileSystem, settings.targetDir);
  WalkState state;
  walkLibrary(plan, target, runFiles, state);
}

void walkLibrary(const WalkPlan& plan, output::ExtractionTarget& target,
                 RunFiles& runFiles, WalkState& state) {
  // One line buffer for every listing; once grown to the longest line it
  // allocates no more.
  output::LineBuffer line;
  line.reserve(1024);
  // The header is read before the entries. The count line shows its count unchanged, even when
  // patterns leave some entries out.
  const std::int16_t entryCount =
      library::readHeader(runFiles.library).entryCount();
  output::writeCountLine(runFiles.listing, line, entryCount, plan.libraryName);

  // References into state, which each reader.next fills anew: they show the current entry without
  // being bound again.
  library::EntryVisit& visit = state.visit;
  const std::string& cleanName = state.cleanName;
  // The texts are cleaned into storage of their largest form: a short
  // text of 16 bytes shows as 16 characters, a long one of 40 bytes as up
  // to three per byte.
  constexpr std::size_t kShortShown = 16;
  constexpr std::size_t kLongShown = std::size_t{3} * 40;
  std::array<char, kShortShown> shortStorage{};
  std::array<char, kLongShown> longStorage{};
  // Shared by the driver file and the code-tail file, and kept across entries, so it may still
  // hold an earlier entry's body.
  output::BodyBuffer body;
  using library::TextForm;
  EntryReader reader(runFiles.library, entryCount,
                     {plan.entryPatterns, nullptr},
                     plan.watch == nullptr ? BodyPositionAt::kRead
                                           : BodyPositionAt::kUnpacking);
  while (reader.next(state)) {
    const std::int32_t entryNumber = state.entryNumber;
    const std::string_view cleanShort(
        shortStorage.data(),
        library::cleanTextInto(visit.entry.shortText(), TextForm::kPlain,
                               shortStorage.data()));
    // Every line shows the long text without its trailing blanks: they go
    // once here.
    const std::string_view cleanLong = text::trimTrailingBlanks(
        {longStorage.data(),
         library::cleanTextInto(visit.entry.longText(), TextForm::kLong,
                                longStorage.data())});
    const bool unpacks = plan.watch == nullptr || plan.watch->unpacks(state);
    if (plan.watch != nullptr && unpacks) {
      visit.bodyPosition = library::bodyPosition(visit.entry.bodyOffset());
    }
    // The body as its read returned it: the files hold that much of it,
    // whatever the library's size was when the walk began.
    state.bodyRead = -1;
    // Takes the body's size only if the buffer was filled for this very entry; otherwise bodyRead
    // stays -1. A driver length of 69 with a 64-byte header gives a bodyLength of 5, while
    // bodyRead is smaller when the library ends inside the body.
    auto noteBody = [&] {
      if (body.heldFor == visit.entryPosition && body.heldFor != 0) {
        state.bodyRead = static_cast<std::int64_t>(body.held.size());
        state.bodyLength =
            visit.entry.driverLength() -
            static_cast<std::int64_t>(library::kDriverHeaderSize);
      }
    };
    // The entry's files come before its listing lines, so a failure while unpacking leaves the
    // walk with this entry unlisted.
    if (plan.driverFiles && unpacks) {
      output::writeDriverFile(target, runFiles.library, runFiles.extracted,
                              cleanName, visit, body);
      noteBody();
    }
    if (plan.codeTails && unpacks) {
      output::writeCodeTailFile(target, runFiles.library, runFiles.extracted,
                                cleanName, visit, body);
      noteBody();
    }
    const output::EntryLineData data{entryNumber, plan.targetDir, cleanName,
                                     cleanShort, cleanLong};
    output::writeEntryLine(runFiles.listing, line, data);
    if (plan.commaListing) {
      output::writeCommaLine(runFiles.commaListing, line, data);
    }
    if (plan.debugListing) {
      output::writeDebugLine(runFiles.debugListing, line, data, visit.entry);
    }
    // Called last, when state already holds the body sizes noted above.
    if (plan.watch != nullptr) plan.watch->visited(state);
  }
  // Reached only when the walk runs to its end; a walk left by an exception has no closing empty
  // line.
  output::writeListingEnd(runFiles.listing, line);
}

}  // namespace drvlib::run
