#include "run/command_line.hpp"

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
#include "run/broken_pipe.hpp"
#include "run/call_files.hpp"
#include "run/command_line_entries.hpp"
#include "run/host_directory_target.hpp"
#include "run/run_flow.hpp"
#include "text/shown_name.hpp"

namespace drvlib::run {

namespace {

constexpr std::string_view kStandardOutputShown = "standard output";

class CommandLineRun final {
 public:
  CommandLineRun(const CommandLine& settings, int standardOutputFd)
      : settings_(settings),
        standardOutputFd_(standardOutputFd),
        fileSystem_(host_, files::kProcessDirectory,
                    files::DeviceSinks{STDOUT_FILENO, STDOUT_FILENO,
                                       [] { return 80U; }}),
        entries_(settings, runFiles_, target_,
                 [this](std::string_view line) { say(line); }) {}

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
      if (target_ && !brokenPipe_) target_->finish();
      if (!brokenPipe_) entries_.reportUnmatchedPatterns();
      reportHeldFailure();
      checkBreak();
      endingBegins(false);
      ending_ = true;
      closeFiles(Closing::kEveryFile);
    } catch (const BreakRun&) {
      // A break ends every run at once; the files close as after a failure,
      // and what fails while they close is reported all the same.
      endingBegins(true);
      ending_ = true;
      closeFiles(Closing::kEveryFile);
      return 130;
    }
    if (brokenPipe_) endByBrokenPipe();
    // A signal at the end that had a blocked write given up left a listing
    // short: the run was broken off.
    if (callGivenUp.load()) return 130;
    return failed_ ? 1 : 0;
  }

 private:
  // No output may reach a library named on the command line, the one being
  // read or one still to come.
  void guardLibraries() {
    for (const LibraryArgument& library : libraries_) {
      if (library.identity) {
        fileSystem_.guard(*library.identity);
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
        fileSystem_.guard(*identity, "is also the listing (" +
                                         text::shownName(**name) +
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
      fileSystem_.guard(*identity, "is also standard output; not overwritten");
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
    const WritePolicy policy{
        settings_.noClobber ? WritePolicy::Existing::kKept
                            : WritePolicy::Existing::kReplaced,
        settings_.verbose ? WritePolicy::Telling::kEachFile
                          : WritePolicy::Telling::kNothing};
    target_ = std::make_unique<HostDirectoryTarget>(
        fileSystem_, host_, settings_.directory.value_or("."),
        directoryPrefix(settings_.directory), policy,
        [this] { flushStandardOutput(); },
        [this](std::string_view line) { say(line); });
  }

  files::OpenFile openNamedOutput(const std::optional<std::string>& file,
                                  Step step) {
    if (*file == kStandardOutputName) {
      return files::openTextStream(fileSystem_, standardOutputFd_);
    }
    return files::open(fileSystem_, files::Target::ofHostPath(*file),
                       files::Access::kOutput, step, files::Role::kOutput);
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
      runFiles_.display = files::openTextStream(fileSystem_, standardOutputFd_);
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
    for (files::OpenFile* output :
         {&runFiles_.listing, &runFiles_.commaListing, &runFiles_.debugListing,
          &runFiles_.display}) {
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
    // A break that gives up what standard output holds still lets the line
    // out; then it ends the run, unless the run is ending already.
    bool givenUp = false;
    try {
      flushStandardOutput();
    } catch (const BreakRun&) {
      givenUp = true;
    }
    writeError(line);
    failed_ = true;
    if (givenUp && !ending_) throw BreakRun{};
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
    files::Fd held = library.spool ? files::Fd::borrow(library.spool->get())
                                   : std::move(library.held);
    const bool byName = !held.valid();
    files::OpenFile file = files::open(
        fileSystem_,
        byName ? files::Target::ofHostPath(library.path)
               : files::Target(files::OpenedDescriptor{std::move(held)}),
        files::Access::kBinary, Step::kOpenLibrary, files::Role::kLibrary);
    if (byName && file.hostIdentity() != library.identity) {
      // Another file under its name since the start (none this call made
      // is ever read as a library).
      raiseFailure(FailureCode::kPathFileAccessError, Step::kOpenLibrary);
    }
    return file;
  }

  // One library's run; false when the libraries after it cannot go on.
  bool runLibrary(LibraryArgument& argument) {
    const std::string& library = argument.path;
    libraryPath_ = library;
    state_ = WalkState{};
    WalkState& state = state_;
    bool goOn = true;
    files::FileFacts atStart;
    bool unchecked = false;  // the library's facts at the start, not yet
                             // compared with its end
    try {
      runFiles_.library = openLibrary(argument);
      unchecked = runFiles_.library.describe(atStart) == 0;
      if (!outputsOpened_) openOutputs();
      entries_.run(library, state);
      unchecked = false;
      reportIfChanged(library, atStart);
      runFiles_.library.close(Step::kCloseLibrary);
    } catch (const RunFailure& failure) {
      report(failure, library, state);
      goOn = !failsSharedOutput(failure);
    } catch (const DirectoryRefused& refused) {
      say(refused.line);
      goOn = false;
    }
    if (unchecked && !brokenPipe_) reportIfChanged(library, atStart);
    // As at the end of the dialogue's run: the library, then an unfinished
    // driver or code-tail file.
    closeFiles(Closing::kLibraryRun);
    if (reportHeldFailure()) goOn = false;
    libraryPath_ = {};
    state_ = WalkState{};
    return goOn;
  }

  // A library that another program changed while its run read it: its
  // files and lines may hold some of each state, and no verdict tells
  // which.
  void reportIfChanged(const std::string& library,
                       const files::FileFacts& atStart) {
    files::FileFacts now;
    if (!runFiles_.library.isOpen() || runFiles_.library.describe(now) != 0) {
      return;
    }
    if (now.size != atStart.size ||
        now.modifiedSeconds != atStart.modifiedSeconds ||
        now.modifiedNanoseconds != atStart.modifiedNanoseconds) {
      say(text::shownName(library) + ": changed during the run");
    }
  }

  // A failure of an output met while it was written out before a report,
  // reported as the write that met it: true when there was one.
  bool reportHeldFailure() {
    if (!heldFailure_) return false;
    const RunFailure held = *heldFailure_;
    heldFailure_.reset();
    report(held, libraryPath_, state_);
    return true;
  }

  // Closes what `closing` takes; a failure is reported, and closing goes on.
  void closeFiles(Closing closing) {
    closeRunFiles(runFiles_, closing, [this](const RunFailure& failure) {
      report(failure, libraryPath_, state_);
    });
  }

  const CommandLine& settings_;
  int standardOutputFd_;
  std::unique_ptr<files::HostFiles> nativeHost_ = files::makeNativeHostFiles();
  files::HostFiles& host_ = *nativeHost_;
  files::FileSystem fileSystem_;
  std::unique_ptr<CommandLineTarget> target_;
  std::vector<LibraryArgument> libraries_;
  // The display (the long listing or the names, -l -v, -1) with the
  // listings.
  RunFiles runFiles_;
  bool outputsOpened_ = false;
  bool failed_ = false;
  bool brokenPipe_ = false;
  std::optional<RunFailure> heldFailure_;
  bool ending_ = false;  // the files are being closed at the end
  // The library being run, as given, and where its walk is: what a failure
  // names, also one met while its files close after a break.
  std::string_view libraryPath_;
  WalkState state_;
  CommandLineEntries entries_;
};

}  // namespace

int runCommandLine(const CommandLine& settings) {
  const bool standardOutputOpen =
      files::makeNativeHostFiles()->keepStandardStreamsOpen();
  return CommandLineRun(settings, standardOutputOpen ? STDOUT_FILENO : -1)
      .run();
}

}  // namespace drvlib::run
