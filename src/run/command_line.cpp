#include "run/command_line.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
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
#include "run/call_files.hpp"
#include "run/entry_pattern.hpp"
#include "run/run_flow.hpp"
#include "text/ascii_text.hpp"
#include "text/shown_name.hpp"

namespace drvlib::run {

namespace {

constexpr std::string_view kStandardOutputShown = "standard output";

enum class Subject { kLibrary, kEntry, kListing, kComma, kDebug, kExtracted };

Subject subjectOf(const RunFailure& failure) {
  const bool hostRefused = failure.hostError != 0;
  switch (failure.step) {
    case Step::kFormBodyPosition:
    case Step::kDriverBodyLength:
    case Step::kCodeTailBodyLength:
    case Step::kFormDebugEnd:
    case Step::kPositionDriverBody:
    case Step::kPositionCodeTailBody:
      return Subject::kEntry;
    case Step::kReadDriverBody:
    case Step::kReadCodeTailBody:
      // No memory for a body is the entry's; a refused read the library's.
      return hostRefused &&
                     failure.failureCode != FailureCode::kOutOfStringSpace
                 ? Subject::kLibrary
                 : Subject::kEntry;
    case Step::kOpenDriverFile:
    case Step::kOpenCodeTail:
      // A name the rules refuse, or a device name, is the entry's.
      return hostRefused ||
                     failure.failureCode == FailureCode::kPermissionDenied
                 ? Subject::kExtracted
                 : Subject::kEntry;
    case Step::kWriteDriverHeader:
    case Step::kWriteDriverBody:
    case Step::kCloseDriverFile:
    case Step::kRewindDriverEntry:
    case Step::kWriteCodeTailBody:
    case Step::kCloseCodeTail:
    case Step::kRewindCodeTailEntry:
    case Step::kCloseUnfinishedFile:
      return Subject::kExtracted;
    case Step::kOpenListing:
    case Step::kWriteCountLine:
    case Step::kWriteEntryLine:
    case Step::kWriteListingEnd:
    case Step::kCloseListing:
      return Subject::kListing;
    case Step::kOpenCommaListing:
    case Step::kWriteCommaLine:
    case Step::kCloseCommaListing:
      return Subject::kComma;
    case Step::kOpenDebugListing:
    case Step::kWriteDebugLine:
    case Step::kCloseDebugListing:
      return Subject::kDebug;
    default:
      return Subject::kLibrary;
  }
}

std::string shortHeaderCause(const FailureSubjects& subjects) {
  const std::int32_t length =
      subjects.entry != nullptr ? subjects.entry->driverLength() : 0;
  return "the driver length " + std::to_string(length) +
         " does not cover its 64-byte header";
}

std::string cause(const RunFailure& failure, const FailureSubjects& subjects) {
  if (failure.hostError != 0) return std::strerror(failure.hostError);
  const std::string name(text::trimTrailingBlanks(subjects.cleanName));
  const std::int64_t bodyOffset =
      subjects.entry != nullptr ? subjects.entry->bodyOffset() : 0;
  switch (failure.failureCode) {
    case FailureCode::kOverflow:
      if (failure.step == Step::kFormBodyPosition) {
        return "the body offset " + std::to_string(bodyOffset) +
               " lies past the largest position";
      }
      return shortHeaderCause(subjects);
    case FailureCode::kIllegalFunctionCall:
      return shortHeaderCause(subjects);
    case FailureCode::kBadRecordNumber:
      return "the body offset " + std::to_string(bodyOffset) + " is negative";
    case FailureCode::kBadFileName:
      return "the name \"" + name + "\" is refused as a file name";
    case FailureCode::kBadFileMode:
    case FailureCode::kDeviceUnavailable:
      if (subjectOf(failure) == Subject::kEntry) {
        return "the name \"" + name + "\" names a device";
      }
      break;
    case FailureCode::kPathFileAccessError:
      if (failure.step == Step::kOpenLibrary) {
        return "is another file than at the start of the call; not read";
      }
      break;
    case FailureCode::kPermissionDenied:
      if (!subjects.refusalCause.empty()) {
        return std::string(subjects.refusalCause);
      }
      return "is a library being read; not overwritten";
    default:
      break;
  }
  return std::string(messageText(failure.failureCode));
}

// The directory as given, with the separator that joins a name to it.
std::string directoryPrefix(const std::optional<std::string>& directory) {
  if (!directory || directory->empty()) return {};
  std::string prefix = *directory;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  if (prefix.back() != '/') prefix.push_back('/');
  return prefix;
}

void writeError(std::string_view line) {
  std::string text(kProgramName);
  text.append(": ").append(line).append(files::hostLineEnd());
  console::writeWhole(STDERR_FILENO, text);
}

// The driver and code-tail files in a host directory, named as the dialogue
// names them (the name rules on drive C:, the case-insensitive match of an
// existing file), with -n and -v.
class HostDirectoryTarget final : public output::ExtractionTarget {
 public:
  HostDirectoryTarget(files::FileSystem& fileSystem, int directoryFd,
                      std::string shownPrefix, bool noClobber, bool verbose)
      : fileSystem_(fileSystem),
        directoryFd_(directoryFd),
        shownPrefix_(std::move(shownPrefix)),
        noClobber_(noClobber),
        verbose_(verbose) {}

  files::OpenFile open(std::string_view cleanName, std::string_view extension,
                       Step step) override {
    std::string name(cleanName);
    name.append(extension);
    const files::Resolution resolution =
        files::resolveName(name, files::Access::kBinary);
    shown_.clear();
    if (resolution.failure) raiseFailure(*resolution.failure, step);
    if (resolution.device) {
      return files::openDevice(fileSystem_, *resolution.device,
                               files::Access::kBinary);
    }
    // Named as prepared until the lookup finds the entry's own name, so
    // that a refused lookup names the file too.
    shown_ = shownPrefix_ + resolution.fileName;
    const files::HostLocation location =
        files::findHostEntry(fileSystem_, directoryFd_, resolution.fileName,
                             files::Access::kBinary, step);
    shown_ = shownPrefix_ + location.name;
    if (noClobber_ && location.exists) {
      skipped();
      return {};
    }
    // Written aside and renamed over the name when whole.
    return files::openReplacement(fileSystem_, location, noClobber_, step);
  }

  void written(const files::OpenFile& file) override {
    if (const files::Replacement* replacement = file.replacement()) {
      shown_ = shownPrefix_ + replacement->placedName();
      if (replacement->kept()) {
        skipped();
        return;
      }
    }
    if (verbose_ && !shown_.empty()) {
      console::writeWhole(STDERR_FILENO, text::shownName(shown_) +
                                             std::string(files::hostLineEnd()));
    }
  }

  const std::string& shown() const { return shown_; }

 private:
  void skipped() const {
    if (verbose_) {
      writeError(text::shownName(shown_) + ": skipping existing file");
    }
  }

  files::FileSystem& fileSystem_;
  int directoryFd_;
  std::string shownPrefix_;
  bool noClobber_;
  bool verbose_;
  std::string shown_;  // the file opened last, as the user sees its path
};

class CommandLineRun {
 public:
  CommandLineRun(const CommandLine& settings, int standardOutputFd)
      : settings_(settings),
        standardOutputFd_(standardOutputFd),
        fileSystem_(host_, AT_FDCWD,
                    files::DeviceSinks{STDOUT_FILENO, STDOUT_FILENO,
                                       [] { return 80U; }}) {}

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
      if (settings_.extracts() && !openDirectory()) return 1;
      for (const LibraryArgument& library : libraries_) {
        if (!runLibrary(library)) break;
      }
      endingBegins(false);
      closeOutputs();
    } catch (const BreakRun&) {
      // A break ends every run at once; the files close as after a failure.
      endingBegins(true);
      closeRunFiles(runFiles_, [](const RunFailure&) {});
      return 130;
    }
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
        settings_.debugFile == kStandardOutputName;
    const auto identity = regularFileIdentity(host_, standardOutputFd_);
    if (identity && standardOutputCarries) {
      fileSystem_.guard(identity->first, identity->second,
                        "is also standard output; not overwritten");
    }
  }

  bool openDirectory() {
    const std::string directory = settings_.directory.value_or(".");
    const int error = files::makeHostDirectories(directory);
    int fd = -1;
    if (error == 0) {
      fd = host_.openAt(AT_FDCWD, directory.c_str(), O_PATH | O_DIRECTORY, 0);
    }
    if (fd < 0) {
      writeError(text::shownName(directory) + ": " +
                 std::strerror(error != 0 ? error : errno));
      return false;
    }
    directory_ = files::Fd(host_, fd);
    target_.emplace(fileSystem_, directory_.get(),
                    directoryPrefix(settings_.directory), settings_.noClobber,
                    settings_.verbose);
    return true;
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
    } else if (settings_.listingOnStandardOutput()) {
      runFiles_.listing = files::openTextStream(fileSystem_, standardOutputFd_);
    } else {
      runFiles_.listing = files::openDevice(fileSystem_, files::FileKind::kNull,
                                            files::Access::kOutput);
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

  // Every name in a form a terminal can show.
  void report(const RunFailure& failure, std::string_view library,
              const WalkState& state) {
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
    writeError(describeFailure(failure, subjects));
    failed_ = true;
  }

  // The library as the start of the call settled it: refused then, its
  // copy, or the file it was then.
  files::OpenFile openLibrary(const LibraryArgument& library) {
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
  bool runLibrary(const LibraryArgument& argument) {
    const std::string& library = argument.path;
    WalkState state;
    bool goOn = true;
    try {
      runFiles_.library = openLibrary(argument);
      runFiles_.library.readRecordsInBlocks(library::kDirectoryReadBlock);
      if (!outputsOpened_) openOutputs();
      switch (settings_.mode) {
        case CommandMode::kList:
          listLibrary(library, state);
          break;
        case CommandMode::kJson:
          writeJson(library, state);
          break;
        case CommandMode::kTest:
          testLibrary(library, state);
          break;
      }
      runFiles_.library.close(Step::kCloseLibrary);
    } catch (const RunFailure& failure) {
      report(failure, library, state);
      goOn = !failsSharedOutput(failure);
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
    return goOn;
  }

  void listLibrary(const std::string& library, WalkState& state) {
    const std::string targetText = settings_.targetText();
    WalkPlan plan;
    plan.libraryName = library;
    plan.targetDir = targetText;
    plan.driverFiles = settings_.extractDrivers;
    plan.codeTails = settings_.extractCodeTails;
    plan.commaListing = settings_.commaFile.has_value();
    plan.debugListing = settings_.debugFile.has_value();
    plan.entryPatterns = settings_.entryPatterns;
    if (target_) {
      walkLibrary(plan, *target_, runFiles_, state);
    } else {
      // Nothing is unpacked: the target is never asked.
      output::DriveTarget unused(fileSystem_, ".");
      walkLibrary(plan, unused, runFiles_, state);
    }
  }

  // The entries as they stand in the directory, every one, also those
  // whose numbers make no sense: the object describes, it does not walk.
  void writeJson(const std::string& library, WalkState& state) {
    const std::int16_t entryCount =
        library::readHeader(runFiles_.library).entryCount();
    std::string line;
    output::appendJsonLibraryStart(line, library, entryCount);
    bool first = true;
    for (std::int32_t number = 1; number <= entryCount; ++number) {
      state.entryNumber = number;
      runFiles_.library.readRecord(library::entryPosition(number),
                                   state.visit.entry.raw, Step::kReadEntry);
      library::cleanText(state.visit.entry.driverName(),
                         library::TextForm::kPlain, state.cleanName);
      if (!selectsEntry(settings_.entryPatterns, state.cleanName)) continue;
      output::appendJsonEntry(line, number, state.visit.entry, first);
      first = false;
    }
    output::appendJsonLibraryEnd(line);
    runFiles_.listing.write(line, Step::kWriteEntryLine);
  }

  void testLibrary(const std::string& library, WalkState& state) {
    const std::int64_t size = runFiles_.library.sizeAtOpen();
    const std::int16_t entryCount =
        library::readHeader(runFiles_.library).entryCount();
    std::vector<output::CheckedEntry> entries;
    const std::int32_t inside = output::entriesInsideFile(size, entryCount);
    for (std::int32_t number = 1; number <= inside; ++number) {
      state.entryNumber = number;
      output::CheckedEntry checked{number, {}};
      runFiles_.library.readRecord(library::entryPosition(number),
                                   checked.entry.raw, Step::kReadEntry);
      library::cleanText(checked.entry.driverName(), library::TextForm::kPlain,
                         state.cleanName);
      if (selectsEntry(settings_.entryPatterns, state.cleanName)) {
        entries.push_back(checked);
      }
    }
    const std::vector<output::StructureProblem> problems =
        output::checkStructure(size, entryCount, entries);
    std::string lines;
    const std::string shown = text::shownName(library);
    for (const output::StructureProblem& problem : problems) {
      lines.append(shown).append(": ");
      if (problem.entryNumber != 0) {
        lines.append("entry ")
            .append(std::to_string(problem.entryNumber))
            .append(": ");
      }
      lines.append(problem.text).push_back('\n');
    }
    if (problems.empty() && !settings_.quiet) {
      lines.append(shown).append(": OK, ").append(std::to_string(entryCount));
      lines.append(entryCount == 1 ? " driver\n" : " drivers\n");
    }
    if (!problems.empty()) failed_ = true;
    runFiles_.listing.write(lines, Step::kWriteEntryLine);
  }

  void closeOutputs() {
    const std::pair<files::OpenFile*, Step> outputs[] = {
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
  files::NativeHostFiles host_;
  files::FileSystem fileSystem_;
  files::Fd directory_;
  std::optional<HostDirectoryTarget> target_;
  std::vector<LibraryArgument> libraries_;
  RunFiles runFiles_;
  bool outputsOpened_ = false;
  bool failed_ = false;
};

}  // namespace

std::string describeFailure(const RunFailure& failure,
                            const FailureSubjects& subjects) {
  std::string line;
  switch (subjectOf(failure)) {
    case Subject::kLibrary:
      line.append(subjects.library);
      break;
    case Subject::kEntry:
      line.append(subjects.library)
          .append(": entry ")
          .append(std::to_string(subjects.entryNumber));
      break;
    case Subject::kListing:
      line.append(subjects.listing);
      break;
    case Subject::kComma:
      line.append(subjects.commaListing);
      break;
    case Subject::kDebug:
      line.append(subjects.debugListing);
      break;
    case Subject::kExtracted:
      line.append(subjects.extracted);
      break;
  }
  line.append(": ").append(cause(failure, subjects));
  return line;
}

bool failsSharedOutput(const RunFailure& failure) {
  const Subject subject = subjectOf(failure);
  return subject == Subject::kListing || subject == Subject::kComma ||
         subject == Subject::kDebug;
}

int runCommandLine(const CommandLine& settings) {
  const bool standardOutputOpen = files::keepStandardStreamsOpen();
  return CommandLineRun(settings, standardOutputOpen ? STDOUT_FILENO : -1)
      .run();
}

}  // namespace drvlib::run
