#include "run/command_line.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "console/console.hpp"
#include "failure/break_check.hpp"
#include "files/host_errors.hpp"
#include "files/host_files.hpp"
#include "files/host_streams.hpp"
#include "files/name_resolution.hpp"
#include "files/opener.hpp"
#include "library/text_cleaning.hpp"
#include "output/extraction.hpp"
#include "output/json_lines.hpp"
#include "output/library_check.hpp"
#include "output/long_listing.hpp"
#include "run/broken_pipe.hpp"
#include "run/call_files.hpp"
#include "run/entry_pattern.hpp"
#include "run/host_directory_target.hpp"
#include "run/run_flow.hpp"
#include "run/verdict_reports.hpp"
#include "text/ascii_text.hpp"
#include "text/shown_name.hpp"

namespace drvlib::run {

namespace {

constexpr std::string_view kStandardOutputShown = "standard output";

class CommandLineRun final : private EntryWatch {
 public:
  CommandLineRun(const CommandLine& settings, int standardOutputFd)
      : settings_(settings),
        standardOutputFd_(standardOutputFd),
        fileSystem_(host_, AT_FDCWD,
                    files::DeviceSinks{STDOUT_FILENO, STDOUT_FILENO,
                                       [] { return 80U; }}),
        patternMatched_(settings.entryPatterns.size(), false) {}

  int run() {
    try {
      CallFiles call = settleCallFiles(host_, settings_, standardOutputFd_);
      if (call.refusal) {
        // Standard error that is a library hears nothing.
        if (!call.refusal->empty()) writeError(*call.refusal);
        return 2;
      }
      libraries_ = std::move(call.libraries);
      guardLibraries();
      makeTarget();
      for (LibraryArgument& library : libraries_) {
        if (!runLibrary(library) || brokenPipe_) break;
      }
      if (!brokenPipe_) reportUnmatchedPatterns();
      reportHeldFailure({}, WalkState{});
      endingBegins(false);
      closeOutputs();
    } catch (const BreakRun&) {
      // A break ends every run at once; the files close as after a failure.
      endingBegins(true);
      closeRunFiles(runFiles_, [](const RunFailure&) {});
      return 130;
    }
    if (brokenPipe_) endByBrokenPipe();
    return failed_ ? 1 : 0;
  }

 private:
  // No output may reach a library named on the command line, the one being
  // read or one still to come.
  void guardLibraries() {
    for (const LibraryArgument& library : libraries_) {
      if (library.identity) {
        fileSystem_.guard(library.identity->first, library.identity->second);
      }
    }
  }

  // Once the listings are open, no driver or code-tail file may replace
  // one of them, nor standard output when it is a file that carries data.
  void guardOutputs() {
    const std::pair<const files::OpenFile*, const std::optional<std::string>*>
        listings[] = {{&runFiles_.listing, &settings_.listingFile},
                      {&runFiles_.commaListing, &settings_.commaFile},
                      {&runFiles_.debugListing, &settings_.debugFile}};
    for (const auto& [file, name] : listings) {
      const bool named = *name && **name != kStandardOutputName;
      if (const auto identity = file->hostIdentity(); identity && named) {
        fileSystem_.guard(identity->first, identity->second,
                          "is also the listing (" + text::shownName(**name) +
                              "); not overwritten");
      }
    }
    const bool standardOutputCarries =
        settings_.listingOnStandardOutput() ||
        settings_.commaFile == kStandardOutputName ||
        settings_.debugFile == kStandardOutputName ||
        settings_.toStandardOutput;
    const auto identity = regularFileIdentity(host_, standardOutputFd_);
    if (identity && standardOutputCarries) {
      fileSystem_.guard(identity->first, identity->second,
                        "is also standard output; not overwritten");
    }
  }

  // The directory is made when the first file is written into it.
  void makeTarget() {
    if (!settings_.extracts()) return;
    if (settings_.toStandardOutput) {
      target_ = std::make_unique<StandardOutputTarget>(fileSystem_,
                                                       standardOutputFd_);
      return;
    }
    target_ = std::make_unique<HostDirectoryTarget>(
        fileSystem_, host_, settings_.directory.value_or("."),
        directoryPrefix(settings_.directory), settings_.noClobber,
        settings_.verbose, [this] { flushStandardOutput(); });
  }

  files::OpenFile openNamedOutput(const std::optional<std::string>& file,
                                  Step step) {
    if (*file == kStandardOutputName) {
      return files::openTextStream(fileSystem_, standardOutputFd_);
    }
    checkBreak();
    return files::openHostFile(fileSystem_,
                               files::HostLocation{AT_FDCWD, *file, true, {}},
                               files::Access::kOutput, step);
  }

  // The listings are opened once, after the first library that opens, in
  // the dialogue's order, and collect every library's lines.
  void openOutputs() {
    outputsOpened_ = true;
    if (settings_.mode != CommandMode::kList) {
      runFiles_.listing = files::openTextStream(fileSystem_, standardOutputFd_);
      return;
    }
    if (settings_.listingFile &&
        *settings_.listingFile != kStandardOutputName) {
      runFiles_.listing =
          openNamedOutput(settings_.listingFile, Step::kOpenListing);
    } else if (settings_.listingOnStandardOutput() &&
               settings_.listingForm == ListingForm::kPlain) {
      runFiles_.listing = files::openTextStream(fileSystem_, standardOutputFd_);
    } else {
      runFiles_.listing = files::openDevice(fileSystem_, files::FileKind::kNull,
                                            files::Access::kOutput);
    }
    if (settings_.listingOnStandardOutput() &&
        settings_.listingForm != ListingForm::kPlain) {
      display_ = files::openTextStream(fileSystem_, standardOutputFd_);
    }
    if (settings_.commaFile) {
      runFiles_.commaListing =
          openNamedOutput(settings_.commaFile, Step::kOpenCommaListing);
    }
    if (settings_.debugFile) {
      runFiles_.debugListing =
          openNamedOutput(settings_.debugFile, Step::kOpenDebugListing);
    }
    guardOutputs();
  }

  std::string shownOutput(const std::optional<std::string>& file) const {
    if (!file || *file == kStandardOutputName) {
      return std::string(kStandardOutputShown);
    }
    return text::shownName(*file);
  }

  // What standard output holds so far goes out before a line on standard
  // error, so that a log of both keeps the order of events.
  void flushStandardOutput() {
    for (files::OpenFile* output : {&runFiles_.listing, &runFiles_.commaListing,
                                    &runFiles_.debugListing, &display_}) {
      try {
        output->flush(Step::kWriteEntryLine);
      } catch (const RunFailure& failure) {
        // The bytes are gone, and the output with them: the cause is
        // reported once the line that asked for the flush is out.
        if (brokenPipeEndsQuietly(failure.hostError)) {
          brokenPipe_ = true;
        } else if (!heldFailure_) {
          heldFailure_ = failure;
        }
      }
    }
  }

  void say(std::string_view line) {
    flushStandardOutput();
    writeError(line);
    failed_ = true;
  }

  void report(const RunFailure& failure, std::string_view library,
              const WalkState& state) {
    failed_ = true;
    if (brokenPipeEndsQuietly(failure.hostError)) {
      brokenPipe_ = true;
      return;
    }
    // Every name in a form a terminal can show.
    const std::string shownLibrary = text::shownName(library);
    const std::string listing = settings_.listingFile
                                    ? shownOutput(settings_.listingFile)
                                    : std::string(kStandardOutputShown);
    const std::string comma = shownOutput(settings_.commaFile);
    const std::string debug = shownOutput(settings_.debugFile);
    const std::string extracted =
        target_ ? text::shownName(target_->shown()) : std::string();
    FailureSubjects subjects;
    subjects.library = shownLibrary;
    subjects.listing = listing;
    subjects.commaListing = comma;
    subjects.debugListing = debug;
    subjects.extracted = extracted;
    subjects.entryNumber = state.entryNumber;
    subjects.entry = &state.visit.entry;
    subjects.cleanName = state.cleanName;
    subjects.refusalCause = fileSystem_.refusalCause();
    say(describeFailure(failure, subjects));
  }

  // The library as the start of the call settled it: refused then, its
  // copy, the descriptor kept from then, or the file it was then.
  files::OpenFile openLibrary(LibraryArgument& library) {
    checkBreak();
    if (library.openError != 0) {
      raiseFailure(
          files::openFailure(library.openError, files::Access::kBinary, false),
          Step::kOpenLibrary, library.openError);
    }
    if (library.spool) {
      return files::adoptForReading(fileSystem_,
                                    files::Fd::borrow(library.spool->get()),
                                    Step::kOpenLibrary);
    }
    if (library.held.valid()) {
      return files::adoptForReading(fileSystem_, std::move(library.held),
                                    Step::kOpenLibrary);
    }
    files::OpenFile file = files::openHostFileForReading(
        fileSystem_, files::HostLocation{AT_FDCWD, library.path, true, {}},
        Step::kOpenLibrary);
    if (file.hostIdentity() != library.identity) {
      // Another file under its name since the start (none this call made
      // is ever read as a library).
      raiseFailure(FailureCode::kPathFileAccessError, Step::kOpenLibrary);
    }
    return file;
  }

  // One library's run; false when the libraries after it cannot go on.
  bool runLibrary(LibraryArgument& argument) {
    const std::string& library = argument.path;
    WalkState state;
    bool goOn = true;
    try {
      runFiles_.library = openLibrary(argument);
      runFiles_.library.readRecordsInBlocks(library::kDirectoryReadBlock);
      if (!outputsOpened_) openOutputs();
      judge(library, state);
      // Not a driver library: nothing of it is listed or written, unless
      // --force asks for the dialogue's reading.
      if (verdict_.notALibrary.empty() || settings_.force) {
        switch (settings_.mode) {
          case CommandMode::kList:
            listLibrary(library, state);
            break;
          case CommandMode::kJson:
            writeJson(library);
            break;
          case CommandMode::kTest:
            testLibrary(library);
            break;
        }
      }
      runFiles_.library.close(Step::kCloseLibrary);
    } catch (const RunFailure& failure) {
      report(failure, library, state);
      goOn = !failsSharedOutput(failure);
    } catch (const DirectoryRefused& refused) {
      say(refused.line);
      goOn = false;
    }
    // As at the end of the dialogue's run: the library, then an unfinished
    // driver or code-tail file.
    for (auto [file, step] :
         {std::pair{&runFiles_.library, Step::kCloseLibrary},
          std::pair{&runFiles_.extracted, Step::kCloseUnfinishedFile}}) {
      try {
        file->closeAtRunEnd(step);
      } catch (const RunFailure& failure) {
        report(failure, library, state);
      }
    }
    if (reportHeldFailure(library, state)) goOn = false;
    return goOn;
  }

  // A failure of an output met while it was written out before a report,
  // reported as the write that met it: true when there was one.
  bool reportHeldFailure(std::string_view library, const WalkState& state) {
    if (!heldFailure_) return false;
    const RunFailure held = *heldFailure_;
    heldFailure_.reset();
    report(held, library, state);
    return true;
  }

  // The verdict before any work: the library as a whole, then, when it is
  // to be read, the entries chosen, as the directory holds them.
  void judge(const std::string& library, WalkState& state) {
    const std::int64_t size = runFiles_.library.sizeAtOpen();
    entryCount_ = library::readHeader(runFiles_.library).entryCount();
    verdict_ = output::judgeLibrary(size, entryCount_);
    for (const std::string& line :
         libraryReports(text::shownName(library), verdict_)) {
      say(line);
    }
    chosen_.clear();
    if (!verdict_.notALibrary.empty() && !settings_.force) return;
    anyLibraryRead_ = true;
    inside_ = output::entriesInsideFile(size, entryCount_);
    for (std::int32_t number = 1; number <= entryCount_; ++number) {
      state.entryNumber = number;
      output::CheckedEntry checked{number, {}};
      runFiles_.library.readRecord(library::entryPosition(number),
                                   checked.entry.raw, Step::kReadEntry);
      library::cleanText(checked.entry.driverName(), library::TextForm::kPlain,
                         state.cleanName);
      if (!choose(state.cleanName)) continue;
      chosen_.push_back(checked);
    }
    state.entryNumber = 0;
    std::size_t chosenInside = 0;
    while (chosenInside < chosen_.size() &&
           chosen_[chosenInside].entryNumber <= inside_) {
      ++chosenInside;
    }
    output::judgeEntries(size, std::span(chosen_).first(chosenInside),
                         verdict_);
  }

  // Whether -e chooses the entry, noting which patterns matched.
  bool choose(std::string_view cleanName) {
    if (settings_.entryPatterns.empty()) return true;
    bool chosen = false;
    for (std::size_t i = 0; i < settings_.entryPatterns.size(); ++i) {
      if (matchesEntryPattern(settings_.entryPatterns[i], cleanName)) {
        patternMatched_[i] = true;
        chosen = true;
      }
    }
    return chosen;
  }

  void reportUnmatchedPatterns() {
    if (!anyLibraryRead_) return;
    for (std::size_t i = 0; i < settings_.entryPatterns.size(); ++i) {
      if (!patternMatched_[i]) {
        say("no entry matches '" + settings_.entryPatterns[i] + "'");
      }
    }
  }

  // The reports of the entries all at once, for -t and -j, which write no
  // file.
  void reportEntries(const std::string& library) {
    for (const output::EntryProblems& problems : verdict_.entries) {
      say(entryReport(library, problems));
    }
    for (const output::SameFile& same : verdict_.sameFiles) {
      say(sameFileReport(library, same));
    }
  }

  void listLibrary(const std::string& library, WalkState& state) {
    writeDisplay(library);
    const std::string targetText = settings_.targetText();
    WalkPlan plan;
    plan.libraryName = library;
    plan.targetDir = targetText;
    plan.driverFiles = settings_.extractDrivers;
    plan.codeTails = settings_.extractCodeTails;
    plan.commaListing = settings_.commaFile.has_value();
    plan.debugListing = settings_.debugFile.has_value();
    plan.entryPatterns = settings_.entryPatterns;
    plan.watch = this;
    library_ = text::shownName(library);
    if (target_) {
      walkLibrary(plan, *target_, runFiles_, state);
    } else {
      NothingUnpacked nothing;
      walkLibrary(plan, nothing, runFiles_, state);
    }
  }

  // A walk that unpacks nothing never asks its target for a file.
  class NothingUnpacked final : public output::ExtractionTarget {
   public:
    files::OpenFile open(std::string_view, std::string_view, Step) override {
      return {};
    }
  };

  // The long listing or the names, in place of the listing on standard
  // output.
  void writeDisplay(const std::string& library) {
    if (!display_.isOpen()) return;
    const std::string_view lineEnd = files::hostLineEnd();
    std::string text;
    if (settings_.listingForm == ListingForm::kNames) {
      text = output::namesListing(chosen_, lineEnd);
    } else {
      // Several libraries are told apart as ls tells directories apart.
      if (settings_.libraries.size() > 1) {
        if (displayed_) text.append(lineEnd);
        text.append(library).append(":").append(lineEnd);
      }
      text.append(output::longListing(
          chosen_, entryCount_, !settings_.entryPatterns.empty(), lineEnd));
    }
    displayed_ = true;
    display_.write(text, Step::kWriteEntryLine);
  }

  // The walk's say over each entry: an entry whose files cannot be written
  // as asked is left out (with -p too), and reported when the walk has
  // passed it.
  bool unpacks(const WalkState& state) override {
    if (target_) target_->beginEntry();
    if (state.entryNumber > inside_) return false;
    const output::EntryProblems* problems =
        verdict_.problemsOf(state.entryNumber);
    return problems == nullptr || problems->unpacks;
  }

  void visited(const WalkState& state) override {
    if (state.entryNumber > inside_) return;
    const bool files = settings_.extracts();
    const bool toStandardOutput = settings_.toStandardOutput;
    if (const output::EntryProblems* problems =
            verdict_.problemsOf(state.entryNumber)) {
      std::string line = entryReport(library_, *problems);
      if (files) {
        if (!problems->unpacks) {
          line.append("; not unpacked");
        } else if (problems->shortBody) {
          std::string written;
          for (const EntryFile& file : target_->entryFiles()) {
            if (!file.written || toStandardOutput) continue;
            written.append(written.empty() ? "; " : " and ").append(file.shown);
          }
          line.append(toStandardOutput ? "; written short"
                                       : written + " written short");
        }
      }
      say(line);
    }
    if (toStandardOutput) return;
    if (const output::SameFile* same = verdict_.sameFileOf(state.entryNumber)) {
      if (!files) {
        say(sameFileReport(library_, *same));
        return;
      }
      for (const EntryFile& file : target_->entryFiles()) {
        say(replacedFileReport(file.shown, *same, file.written));
      }
    }
  }

  // The entries as they stand in the directory, every one, also those
  // whose numbers make no sense: the object describes, it does not walk.
  void writeJson(const std::string& library) {
    reportEntries(text::shownName(library));
    // The line goes out in pieces of about 64 KiB as it is formatted, so
    // that a library of many entries is never held whole; the listing's
    // blocks take the same bytes either way.
    constexpr std::size_t kPiece = std::size_t{64} * 1024;
    jsonPiece_.clear();
    output::appendJsonLibraryStart(jsonPiece_, library, entryCount_);
    bool first = true;
    for (const output::CheckedEntry& checked : chosen_) {
      output::appendJsonEntry(jsonPiece_, checked.entryNumber, checked.entry,
                              first);
      first = false;
      if (jsonPiece_.size() >= kPiece) {
        runFiles_.listing.write(jsonPiece_, Step::kWriteEntryLine);
        jsonPiece_.clear();
      }
    }
    output::appendJsonLibraryEnd(jsonPiece_);
    runFiles_.listing.write(jsonPiece_, Step::kWriteEntryLine);
  }

  void testLibrary(const std::string& library) {
    const std::string shown = text::shownName(library);
    reportEntries(shown);
    if (!verdict_.sound() || settings_.quiet) return;
    std::string line = shown + ": OK, " + std::to_string(entryCount_);
    line.append(entryCount_ == 1 ? " driver\n" : " drivers\n");
    runFiles_.listing.write(line, Step::kWriteEntryLine);
  }

  void closeOutputs() {
    const std::pair<files::OpenFile*, Step> outputs[] = {
        {&display_, Step::kCloseListing},
        {&runFiles_.listing, Step::kCloseListing},
        {&runFiles_.commaListing, Step::kCloseCommaListing},
        {&runFiles_.debugListing, Step::kCloseDebugListing}};
    for (const auto& [file, step] : outputs) {
      try {
        file->close(step);
      } catch (const RunFailure& failure) {
        report(failure, {}, WalkState{});
      }
    }
  }

  const CommandLine& settings_;
  int standardOutputFd_;
  std::unique_ptr<files::HostFiles> nativeHost_ = files::makeNativeHostFiles();
  files::HostFiles& host_ = *nativeHost_;
  files::FileSystem fileSystem_;
  std::unique_ptr<CommandLineTarget> target_;
  std::vector<LibraryArgument> libraries_;
  // The JSON line being formatted, up to one piece of it.
  std::string jsonPiece_;
  RunFiles runFiles_;
  files::OpenFile display_;  // the long listing or the names (-l -v, -1)
  bool outputsOpened_ = false;
  bool failed_ = false;
  bool brokenPipe_ = false;
  std::optional<RunFailure> heldFailure_;
  bool displayed_ = false;
  // The library being read and its verdict.
  std::string library_;
  std::int16_t entryCount_ = 0;
  std::int32_t inside_ = 0;  // entries wholly inside the file
  output::LibraryVerdict verdict_;
  std::vector<output::CheckedEntry> chosen_;
  // Which -e patterns matched an entry of a library read.
  std::vector<bool> patternMatched_;
  bool anyLibraryRead_ = false;
};

}  // namespace

int runCommandLine(const CommandLine& settings) {
  const bool standardOutputOpen = files::keepStandardStreamsOpen();
  return CommandLineRun(settings, standardOutputOpen ? STDOUT_FILENO : -1)
      .run();
}

}  // namespace drvlib::run
