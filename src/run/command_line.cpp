#include "run/command_line.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "breaks/break_check.hpp"
#include "console/console.hpp"
#include "files/gathered_closes.hpp"
#include "files/host_errors.hpp"
#include "files/host_files.hpp"
#include "files/host_streams.hpp"
#include "files/name_resolution.hpp"
#include "files/opener.hpp"
#include "run/broken_pipe.hpp"
#include "run/call_files.hpp"
#include "run/command_line_end.hpp"
#include "run/command_line_entries.hpp"
#include "run/host_directory_target.hpp"
#include "run/library_creation.hpp"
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

  // The call's run in one try: a break, from anywhere in it, is caught
  // here once, and the call ends through the one end of every call.
  int run() {
    try {
      runCall();
    } catch (const BreakRun&) {
      outcome_.broken = true;
    }
    // The libraries done with are closed before the end, after a break too.
    if (closes_) closes_->closeAll();
    return endCall(outcome_, [this] {
      // A break ends every run at once; the files close as after a
      // failure, and what fails while they close is reported all the same.
      ending_ = true;
      // The names made beside the files placed since the last look are
      // told after a break too.
      if (outcome_.broken && target_ && !outcome_.brokenPipe) {
        target_->finish();
      }
      closeFiles(Closing::kEveryFile);
      // The target directory's use ends with the call, before any way the
      // process ends: the files made ahead for it go with it.
      target_.reset();
    });
  }

 private:
  // What one library's run came to, for the libraries after it.
  enum class LibraryEnd { kGoOn, kCallStops };

  // The call's files settled, each library run, then the call's last
  // lines.
  void runCall() {
    CallFiles call = settleCallFiles(host_, settings_, standardOutputFd_);
    if (call.refusal) {
      // Standard error that is a library hears nothing.
      if (!call.refusal->empty()) writeError(*call.refusal);
      outcome_.refused = true;
      return;
    }
    libraries_ = std::move(call.libraries);
    spools_ = std::move(call.spools);
    closes_.emplace(host_, call.closedTogether);
    guardLibraries();
    if (settings_.extracts()) makeTarget();
    bool everyLibrary = true;
    for (LibraryArgument& library : libraries_) {
      if (runLibrary(library) == LibraryEnd::kCallStops ||
          outcome_.brokenPipe) {
        everyLibrary = false;
        break;
      }
    }
    // Every library is closed before the call's last lines.
    closes_->closeAll();
    if (target_ && !outcome_.brokenPipe) target_->finish();
    // -t's last line (the other modes have none).
    if (everyLibrary && settings_.mode == CommandMode::kTest) {
      reportFailureOf([this] { entries_.writeTestSummary(); }, {}, state_);
    }
    if (!outcome_.brokenPipe) entries_.reportUnmatchedPatterns();
    reportHeldFailure();
    checkBreak();
  }

  // No output may reach a library named on the command line, the one being
  // read or one still to come.
  void guardLibraries() {
    for (const LibraryArgument& library : libraries_) {
      if (library.asNamed) {
        fileSystem_.guard(*library.asNamed);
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
    if (const auto error = regularFileIdentity(host_, STDERR_FILENO)) {
      fileSystem_.guard(*error, "is also standard error; not overwritten");
    }
  }

  // Where the files of -x go: the directory is made when the first file is
  // written into it. (Kept out of runCall, which every call compiles
  // under Node.)
  [[gnu::noinline]] void makeTarget() {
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
  void flushStandardOutput(Flushing flushing = Flushing::kDuringRun) {
    flushOutputs(runFiles_, flushing, [this](const RunFailure& failure) {
      // The bytes are gone, and the output with them: the cause is
      // reported once the line that asked for the flush is out.
      if (brokenPipeEndsQuietly(failure.hostError)) {
        outcome_.brokenPipe = true;
      } else if (!heldFailure_) {
        heldFailure_ = failure;
      }
    });
  }

  void say(std::string_view line) {
    if (ending_) {
      flushStandardOutput(Flushing::kAtRunEnd);
    } else {
      // A break that gives up what standard output holds ends the run at
      // once; the line still goes out, first thing at the end.
      outcome_.cutOff.emplace(line);
      flushStandardOutput();
      outcome_.cutOff.reset();
    }
    writeError(line);
    outcome_.failed = true;
  }

  void report(const RunFailure& failure, std::string_view library,
              const WalkState& state) {
    outcome_.failed = true;
    if (brokenPipeEndsQuietly(failure.hostError)) {
      outcome_.brokenPipe = true;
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
    settleAtTurn(host_, library, spools_);
    using Settled = LibraryArgument;
    if (const auto* refused = std::get_if<Settled::Refused>(&library.settled)) {
      raiseFailure(
          files::openFailure(refused->error, files::Access::kBinary, false),
          Step::kOpenLibrary, refused->error);
    }
    auto openHeld = [&](files::Fd held, std::optional<files::FileFacts> facts) {
      return files::open(
          fileSystem_,
          files::Target(files::OpenedDescriptor{std::move(held), facts}),
          files::Access::kBinary, Step::kOpenLibrary, files::Role::kLibrary);
    };
    if (auto* copied = std::get_if<Settled::Copied>(&library.settled)) {
      return openHeld(files::Fd::borrow(copied->spool->get()), std::nullopt);
    }
    if (auto* held = std::get_if<Settled::Held>(&library.settled)) {
      return openHeld(std::move(held->fd), std::exchange(held->facts, {}));
    }
    const auto* byName = std::get_if<Settled::ByName>(&library.settled);
    files::OpenFile file = files::open(
        fileSystem_, files::Target::ofHostPath(library.path),
        files::Access::kBinary, Step::kOpenLibrary, files::Role::kLibrary);
    if (byName == nullptr || file.hostIdentity() != byName->identity) {
      // Another file under its name since the start (none this call made
      // is ever read as a library).
      raiseFailure(FailureCode::kPathFileAccessError, Step::kOpenLibrary);
    }
    return file;
  }

  // One library's run: what ended it is reported here.
  LibraryEnd runLibrary(LibraryArgument& argument) {
    const std::string& library = argument.path;
    libraryPath_ = library;
    state_ = WalkState{};
    LibraryEnd end = LibraryEnd::kGoOn;
    files::FileFacts atStart;
    bool unchecked = false;  // the library's facts at the start, not yet
                             // compared with its end
    try {
      runFiles_.library = openLibrary(argument);
      if (const auto& opened = runFiles_.library.factsAtOpen()) {
        atStart = *opened;
        unchecked = true;
      } else {
        unchecked = runFiles_.library.describe(atStart) == 0;
      }
      if (!outputsOpened_) openOutputs();
      entries_.run(library, state_);
      unchecked = false;
      reportIfChanged(library, atStart);
      if (closes_->gathers()) {
        closes_->add(runFiles_.library.handOverDescriptor());
      } else {
        runFiles_.library.close(Step::kCloseLibrary);
      }
    } catch (const RunFailure& failure) {
      end = reportRunFailure(failure, library);
    } catch (const DirectoryRefused& refused) {
      say(refused.line);
      end = LibraryEnd::kCallStops;
    }
    if (unchecked && !outcome_.brokenPipe) reportIfChanged(library, atStart);
    // As at the end of the dialogue's run: the library, then an unfinished
    // driver or code-tail file.
    closeFiles(Closing::kLibraryRun);
    if (reportHeldFailure()) end = LibraryEnd::kCallStops;
    libraryPath_ = {};
    state_ = WalkState{};
    return end;
  }

  // The failure that ended a library's run, reported; a failure of an
  // output that every library shares stops the call.
  [[gnu::noinline]] LibraryEnd reportRunFailure(const RunFailure& failure,
                                                const std::string& library) {
    report(failure, library, state_);
    if (failsSharedOutput(failure)) return LibraryEnd::kCallStops;
    if (!outcome_.brokenPipe) testUnreadable(failure, library);
    return LibraryEnd::kGoOn;
  }

  // -t's verdict on a library whose reading failed: one line on standard
  // output as for every library.
  void testUnreadable(const RunFailure& failure, const std::string& library) {
    if (settings_.mode != CommandMode::kTest) return;
    FailureSubjects subjects;
    subjects.entryNumber = state_.entryNumber;
    subjects.entry = &state_.visit.entry;
    subjects.cleanName = state_.cleanName;
    reportFailureOf(
        [&] {
          if (!outputsOpened_) openOutputs();
          entries_.testUnreadable(library, failureCause(failure, subjects));
        },
        library, state_);
  }

  // Runs `step`; a failure that ends it is reported, and the call goes on.
  void reportFailureOf(const std::function<void()>& step,
                       std::string_view library, const WalkState& state) {
    try {
      step();
    } catch (const RunFailure& failure) {
      report(failure, library, state);
    }
  }

  // A library that another program changed while its run read it: its
  // files and lines may hold some of each state, and no verdict tells
  // which.
  void reportIfChanged(const std::string& library,
                       const files::FileFacts& atStart) {
    // Every byte the run used came from one read: one state of the file,
    // which no change after it can mix with another.
    if (runFiles_.library.hostReads() <= 1) return;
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
  Spools spools_;
  // The descriptors of the libraries done with, in a call that makes no
  // file: closed a few dozen at a time.
  std::optional<files::GatheredCloses> closes_;
  // The display (the long listing or the names, -l -v, -1) with the
  // listings.
  RunFiles runFiles_;
  bool outputsOpened_ = false;
  CallOutcome outcome_;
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
  if (settings.mode == CommandMode::kCreate) {
    return runLibraryCreation(settings,
                              standardOutputOpen ? STDOUT_FILENO : -1);
  }
  return CommandLineRun(settings, standardOutputOpen ? STDOUT_FILENO : -1)
      .run();
}

}  // namespace drvlib::run
