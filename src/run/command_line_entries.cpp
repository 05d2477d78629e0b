#include "run/command_line_entries.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <utility>

#include "files/host_streams.hpp"
#include "library/library.hpp"
#include "output/json_lines.hpp"
#include "output/long_listing.hpp"
#include "output/verdict.hpp"
#include "output/verdict_file_kind.hpp"
#include "output/verdict_reports.hpp"
#include "run/command_line_reports.hpp"
#include "run/entry_reader.hpp"
#include "text/ascii_text.hpp"
#include "text/shown_name.hpp"

namespace drvlib::run {

namespace {

// A walk that unpacks nothing never asks its target for a file.
class NothingUnpacked final : public output::ExtractionTarget {
 public:
  files::OpenFile open(std::string_view, std::string_view, Step) override {
    return {};
  }
};

}  // namespace

CommandLineEntries::CommandLineEntries(
    const CommandLine& settings, RunFiles& runFiles,
    const std::unique_ptr<CommandLineTarget>& target,
    std::function<void(std::string_view)> say)
    : settings_(settings),
      runFiles_(runFiles),
      target_(target),
      say_(std::move(say)),
      patternMatched_(settings.entryPatterns.size(), false) {}

void CommandLineEntries::run(const std::string& library, WalkState& state) {
  if (!judge(library, state)) {
    if (settings_.mode == CommandMode::kTest) {
      writeVerdict(
          output::testVerdict(text::shownName(library), verdict_, entryCount_),
          false);
    }
    return;
  }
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
    case CommandMode::kCreate:
      break;  // a run of its own (library_creation.hpp)
  }
}

// The verdict before any work: the library as a whole, then, when it is
// to be read, the entries chosen, as the directory holds them. False when it
// is not read.
bool CommandLineEntries::judge(const std::string& library, WalkState& state) {
  const std::int64_t size = runFiles_.library.sizeAtOpen();
  // The header and what follows it, from the block the directory is read
  // from: enough to tell a common kind of file. No more than the file held
  // at its opening is asked for, so that a small library is served from
  // that block and not read again up to the sample's size.
  std::array<std::uint8_t, output::kKindSampleSize> sample{};
  const auto sampled = static_cast<std::size_t>(
      std::clamp<std::int64_t>(size, 0, output::kKindSampleSize));
  runFiles_.library.readRecord(
      1, std::span(sample).first(std::max(sampled, header_.raw.size())),
      Step::kReadHeader);
  std::copy_n(sample.begin(), header_.raw.size(), header_.raw.begin());
  entryCount_ = header_.entryCount();
  verdict_ =
      output::judgeLibrary(size, entryCount_, std::span(sample).first(sampled));
  if (!verdict_.notALibrary.empty()) reportLibrary(library);
  chosen_.clear();
  // Not a driver library: nothing of it is listed or written, unless
  // --force asks for the dialogue's reading.
  if (!verdict_.notALibrary.empty() && !settings_.force) return false;
  anyLibraryRead_ = true;
  inside_ = output::entriesInsideFile(size, entryCount_);
  EntryReader reader(runFiles_.library, entryCount_,
                     {settings_.entryPatterns, &patternMatched_},
                     BodyPositionAt::kUnpacking);
  while (reader.next(state)) {
    chosen_.push_back({state.entryNumber, state.visit.entry});
  }
  state.entryNumber = 0;
  std::size_t chosenInside = 0;
  while (chosenInside < chosen_.size() &&
         chosen_[chosenInside].entryNumber <= inside_) {
    ++chosenInside;
  }
  output::judgeEntries(size, std::span(chosen_).first(chosenInside), verdict_);
  return true;
}

// Why a file is not a sound library: a sound one has nothing to report,
// and its run never builds these lines.
void CommandLineEntries::reportLibrary(const std::string& library) {
  for (const std::string& line :
       output::libraryReports(text::shownName(library), verdict_)) {
    say_(line);
  }
}

void CommandLineEntries::reportUnmatchedPatterns() {
  if (!anyLibraryRead_) return;
  for (std::size_t i = 0; i < settings_.entryPatterns.size(); ++i) {
    if (!patternMatched_[i]) {
      say_("no entry matches " + text::quotedName(settings_.entryPatterns[i]));
    }
  }
}

// The reports of the entries all at once, for -t and -j, which write no
// file.
void CommandLineEntries::reportEntries(const std::string& library) {
  for (const output::EntryProblems& problems : verdict_.entries) {
    say_(output::entryReport(library, problems));
  }
  for (const output::SameFile& same : verdict_.sameFiles) {
    say_(output::sameFileReport(library, same));
  }
}

void CommandLineEntries::listLibrary(const std::string& library,
                                     WalkState& state) {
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

// The long listing or the names, in place of the listing on standard
// output.
void CommandLineEntries::writeDisplay(const std::string& library) {
  if (!runFiles_.display.isOpen()) return;
  const std::string_view lineEnd = files::hostLineEnd();
  std::string text;
  // Several libraries are told apart as ls tells directories apart.
  if (settings_.libraries.size() > 1) {
    if (displayed_) text.append(lineEnd);
    text.append(library).append(":").append(lineEnd);
  }
  if (settings_.listingForm == ListingForm::kNames) {
    text.append(output::namesListing(chosen_, lineEnd));
  } else {
    text.append(output::longListing(chosen_, entryCount_,
                                    !settings_.entryPatterns.empty(), lineEnd));
  }
  displayed_ = true;
  runFiles_.display.write(text, Step::kWriteEntryLine);
}

// The walk's say over each entry: an entry whose files cannot be written
// as asked is left out (with -p too), and reported when the walk has
// passed it.
bool CommandLineEntries::unpacks(const WalkState& state) {
  if (target_) target_->beginEntry();
  if (state.entryNumber > inside_) return false;
  const output::EntryProblems* problems =
      verdict_.problemsOf(state.entryNumber);
  return problems == nullptr || problems->unpacks;
}

void CommandLineEntries::visited(const WalkState& state) {
  if (state.entryNumber > inside_) return;
  const bool files = settings_.extracts();
  const bool toStandardOutput = settings_.toStandardOutput;
  const output::EntryProblems* problems =
      verdict_.problemsOf(state.entryNumber);
  // A body that was read is judged by what its read returned: a library
  // cut or grown since the verdict tells its files' truth only there. An
  // entry whose body is read has no problem but its body's.
  output::EntryProblems measured;
  if (files && state.bodyRead >= 0) {
    const bool isShort = state.bodyRead < state.bodyLength;
    if (isShort) {
      measured.entryNumber = state.entryNumber;
      measured.name =
          problems != nullptr
              ? problems->name
              : std::string(text::trimTrailingBlanks(state.cleanName));
      measured.texts.push_back(
          output::shortBodyText(state.bodyRead, state.bodyLength));
      measured.shortBody = true;
    }
    problems = isShort ? &measured : nullptr;
  }
  if (problems != nullptr) {
    std::string line = output::entryReport(library_, *problems);
    if (files) {
      if (!problems->unpacks) {
        line.append("; not unpacked");
      } else if (problems->shortBody) {
        std::string written;
        for (const EntryFile& file : target_->entryFiles()) {
          if (!file.written || toStandardOutput) continue;
          written.append(written.empty() ? "; " : " and ")
              .append(text::shownName(file.shown));
        }
        line.append(toStandardOutput ? "; written short"
                                     : written + " written short");
      }
    }
    say_(line);
  }
  if (toStandardOutput) return;
  if (const output::SameFile* same = verdict_.sameFileOf(state.entryNumber)) {
    if (!files) {
      say_(output::sameFileReport(library_, *same));
      return;
    }
    for (const EntryFile& file : target_->entryFiles()) {
      say_(output::replacedFileReport(text::shownName(file.shown), *same,
                                      file.written));
    }
  }
}

// The entries as they stand in the directory, every one, also those
// whose numbers make no sense: the object describes, it does not walk.
void CommandLineEntries::writeJson(const std::string& library) {
  reportEntries(text::shownName(library));
  // The line goes out in pieces of about 64 KiB as it is formatted, so
  // that a library of many entries is never held whole; the listing's
  // blocks take the same bytes either way.
  constexpr std::size_t kPiece = std::size_t{64} * 1024;
  jsonPiece_.clear();
  output::appendJsonLibraryStart(jsonPiece_, library, header_);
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

// The problems on standard error, then the one verdict line on standard
// output, which a report redirected to a file keeps.
void CommandLineEntries::testLibrary(const std::string& library) {
  const std::string shown = text::shownName(library);
  reportEntries(shown);
  writeVerdict(output::testVerdict(shown, verdict_, entryCount_),
               verdict_.sound());
}

void CommandLineEntries::testUnreadable(const std::string& library,
                                        std::string_view cause) {
  writeVerdict(output::unreadableVerdict(text::shownName(library), cause),
               false);
}

void CommandLineEntries::writeVerdict(std::string line, bool sound) {
  ++tested_;
  if (sound) ++testedSound_;
  // Standard output that failed at a report's flush has been reported.
  if (settings_.quiet || !runFiles_.listing.isOpen()) return;
  line.append(files::hostLineEnd());
  runFiles_.listing.write(line, Step::kWriteEntryLine);
}

void CommandLineEntries::writeTestSummary() {
  if (settings_.mode != CommandMode::kTest || settings_.quiet ||
      settings_.libraries.size() < 2 || !runFiles_.listing.isOpen()) {
    return;
  }
  std::string line = output::testSummary(tested_, testedSound_);
  line.append(files::hostLineEnd());
  runFiles_.listing.write(line, Step::kWriteEntryLine);
}

}  // namespace drvlib::run
