/*
 * Makes a new library from driver files, named one by one or looked up in a directory from one
 * line of JSON. The target is checked first, then the inputs are read whole into memory, and
 * writing starts only if none of them raised a problem. Problems with single files are reported
 * and gathering goes on, so one call can show several; an input that is the target itself, or a
 * break, leaves by exception. The outcome collected on the way decides how the call ends.
 */
#include "run/library_creation.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "breaks/break_check.hpp"
#include "console/console.hpp"
#include "files/host_errors.hpp"
#include "files/host_files.hpp"
#include "files/host_streams.hpp"
#include "files/opener.hpp"
#include "files/stream_reader.hpp"
#include "files/whole_file.hpp"
#include "library/library_writing.hpp"
#include "library/text_cleaning.hpp"
#include "output/json_line_reading.hpp"
#include "run/broken_pipe.hpp"
#include "run/call_files.hpp"
#include "run/command_line_end.hpp"
#include "run/command_line_reports.hpp"
#include "run/creation_inputs.hpp"
#include "text/ascii_text.hpp"
#include "text/shown_name.hpp"

namespace drvlib::run {

namespace {

using Bytes = std::vector<std::uint8_t>;

// One entry of the library to be written, and the file it comes from.
struct Entry {
  std::string path;  // as shown in reports
  library::EntryName name{};
  std::array<std::uint8_t, 4> reserved{};
  // Its first kDriverHeaderSize bytes go into the directory entry and the rest becomes the body,
  // so the two parts are split only when written.
  Bytes driver;  // the whole driver file
};

// A call whose files cannot be told apart: refused before anything is
// written.
struct SameFile {
  std::string line;
};

// Serves one call: entries_ and outcome_ build up and are not reset. The settings are held by
// reference and must outlive the object.
class Creation {
 public:
  // target_, toStandardOutput_ and shownTarget_ are each built from the one before, so their
  // declaration order matters. createFile must hold a value.
  Creation(const CommandLine& settings, int standardOutputFd)
      : settings_(settings),
        standardOutputFd_(standardOutputFd),
        target_(*settings.createFile),
        toStandardOutput_(target_ == kStandardOutputName),
        shownTarget_(toStandardOutput_ ? std::string("standard output")
                                       : text::shownName(target_)) {}

  // The creation in one try, ended through the one end of every call.
  int run() {
    // Only these two exceptions become outcomes here; other failures have already been noted in
    // outcome_ by problem().
    try {
      create();
    } catch (const SameFile& same) {
      writeError(same.line);
      outcome_.refused = true;
    } catch (const BreakRun&) {
      outcome_.broken = true;
    }
    return endCall(outcome_, {});
  }

 private:
  // A refused target ends the call before any input is read. Gathering reports through
  // outcome_.failed, so a single bad input means no library at all, not one with an entry missing.
  void create() {
    if (!checkTarget()) {
      outcome_.refused = true;
      return;
    }
    if (settings_.fromJson) {
      gatherFromJson();
    } else {
      gatherDriverFiles();
    }
    if (!outcome_.failed) write();
  }

  // Reports and marks the call failed, but does not stop it: the caller has to return or continue.
  // The subject is made showable here; names placed inside `what` must be made so by the caller.
  void problem(std::string_view subject, std::string_view what) {
    std::string line = text::shownName(subject);
    line.append(": ").append(what);
    writeError(line);
    outcome_.failed = true;
  }

  // The library's own file: standard output only when it is no terminal;
  // a named file never standard output's.
  bool checkTarget() {
    if (toStandardOutput_) {
      if (standardOutputFd_ >= 0 &&
          files::isReadAsItComes(host_, standardOutputFd_)) {
        writeError(
            "standard output is a terminal; the library is not written there");
        return false;
      }
      return true;
    }
    if (files::isHostPathTooLong(target_)) {
      writeError(shownTarget_ + ": " + files::hostErrorText(ENAMETOOLONG));
      return false;
    }
    files::FileFacts facts;
    // Links are followed, so a target that is a link counts as the file it leads to. If the lookup
    // fails, as for a file not there yet, targetIdentity_ stays empty and the later comparisons
    // are skipped.
    if (host_.describeEntry(files::kProcessDirectory, target_.c_str(),
                            files::Links::kFollow, facts) == 0) {
      targetIdentity_ = facts.identity;
      if (regularFileIdentity(host_, standardOutputFd_) == facts.identity) {
        writeError(shownTarget_ + ": is also standard output");
        return false;
      }
    }
    return true;
  }

  // The whole of the file `name` of `directoryFd`, at most `most` bytes;
  // nothing when it cannot be read, reported. An input that is the
  // library's own file refuses the call.
  std::optional<Bytes> readFile(int directoryFd, const std::string& name,
                                const std::string& shown, std::string_view what,
                                std::size_t most, std::int64_t& size) {
    WholeInput input = readWholeInput(host_, directoryFd, name, most);
    if (input.error != 0) {
      problem(shown, files::hostErrorText(input.error));
      return std::nullopt;
    }
    // Compared by identity rather than path, so another spelling or a link to the target is caught
    // too. Thrown, not reported through problem(), so that gathering ends at once.
    if (targetIdentity_ && input.facts.identity == *targetIdentity_) {
      throw SameFile{shownTarget_ + ": is also " + std::string(what) + " (" +
                     text::shownName(shown) + ")"};
    }
    size = input.size;
    return std::move(input.bytes);
  }

  // A driver file read whole and checked as an entry; nothing when it
  // cannot be one.
  std::optional<Bytes> readDriver(int directoryFd, const std::string& name,
                                  const std::string& shown) {
    std::int64_t size = 0;
    constexpr auto kMost = static_cast<std::size_t>(library::kLongestDriver);
    // One byte past the limit is enough to show that a file is too long, without holding a huge
    // one in memory.
    std::optional<Bytes> bytes =
        readFile(directoryFd, name, shown, "a driver file", kMost + 1, size);
    if (!bytes) return std::nullopt;
    if (auto refused = library::driverFileProblem(size, *bytes)) {
      problem(shown, *refused);
      return std::nullopt;
    }
    return bytes;
  }

  // Asked before any driver file is read. The directory walk takes its entry count as a 16-bit
  // signed number, whose largest value is 32767.
  bool countFits(std::size_t count) {
    if (count <= library::kMostEntries) return true;
    problem(target_ == kStandardOutputName ? "-" : target_,
            std::to_string(count) +
                " entries; a library holds at most 32767; not written");
    return false;
  }

  void gatherDriverFiles() {
    if (!countFits(settings_.driverFiles.size())) return;
    // The pointers lead into settings_.driverFiles, which does not change during the call.
    entries_.reserve(settings_.driverFiles.size());
    // The file that gave each name first.
    std::map<library::EntryName, const std::string*> namedBy;
    for (const std::string& path : settings_.driverFiles) {
      const library::EntryNameOf named =
          library::entryNameOfFile(files::newFilePlace(path).name);
      // Read before the name is judged, so a file with bad contents and a bad name gets both
      // reports.
      std::optional<Bytes> driver =
          readDriver(files::kProcessDirectory, path, path);
      if (!named.problem.empty()) {
        problem(path, named.problem);
        continue;
      }
      // try_emplace leaves an existing name alone, so `first` still leads to the earlier path,
      // which the report then names.
      const auto [first, isFirst] = namedBy.try_emplace(named.name, &path);
      if (!isFirst) {
        const std::string name(named.name.begin(), named.name.end());
        problem(path, "gives the entry name " +
                          std::string(text::trimTrailingBlanks(name)) +
                          ", as " + text::shownName(*first->second) + " does");
        continue;
      }
      // Already reported by readDriver. Tested only now so that an unreadable file still claims
      // its name and a later file giving the same one is reported.
      if (!driver) continue;
      entries_.push_back({path, named.name, {}, std::move(*driver)});
    }
  }

  // The -j line, whole; nothing when it cannot be read.
  std::optional<output::JsonDirectory> readJson() {
    const std::string& path = *settings_.fromJson;
    std::int64_t size = 0;
    std::optional<Bytes> bytes = readFile(files::kProcessDirectory, path, path,
                                          "the JSON", kWholeFile, size);
    if (!bytes) return std::nullopt;
    // A view into `bytes`, which must therefore live until the line has been parsed.
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()),
                                bytes->size());
    const std::vector<std::string_view> lines = nonBlankLines(text);
    // A file with nothing but blank lines ends here too, reported as holding 0 lines.
    if (lines.size() != 1) {
      problem(path, "holds " + std::to_string(lines.size()) +
                        " lines of -j; --from-json takes one library's");
      return std::nullopt;
    }
    output::JsonDirectoryRead read = output::readJsonDirectory(lines[0]);
    if (!read.problem.empty()) {
      problem(path, read.problem);
      return std::nullopt;
    }
    return std::move(read.directory);
  }

  void gatherFromJson() {
    std::optional<output::JsonDirectory> json = readJson();
    if (!json) return;
    if (!countFits(json->entries.size())) return;
    // Without this word in the JSON, the default set at the member stays.
    if (json->headerWord0) headerWord0_ = *json->headerWord0;
    // With --from-json the first driverFiles item is the directory to search, so the list must not
    // be empty.
    const std::string& directory = settings_.driverFiles.front();
    // Holds the descriptor for the whole loop; `names` and the reads below use its bare number.
    const files::OpenedFd owned = files::openedDirectory(
        host_, files::kProcessDirectory, directory.c_str());
    if (!owned.fd.valid()) {
      problem(directory, files::hostErrorText(owned.error));
      return;
    }
    const int directoryFd = owned.fd.get();
    DirectoryNames names(host_, directoryFd);
    const std::string prefix =
        directory.back() == '/' ? directory : directory + "/";
    std::string cleanName;
    for (std::size_t i = 0; i < json->entries.size(); ++i) {
      const library::DirectoryEntry& described = json->entries[i];
      library::cleanText(described.driverName(), library::TextForm::kPlain,
                         cleanName);
      // A name -x writes no file for (a separator, a dot, a device) names
      // no file in DIR either: never one outside it.
      const std::string_view trimmed = text::trimTrailingBlanks(cleanName);
      const library::EntryNameOf refused = library::entryNameOfFile(trimmed);
      if (!refused.problem.empty()) {
        problem(*settings_.fromJson,
                "entry " + std::to_string(json->numbers[i]) + ": the name \"" +
                    std::string(trimmed) + "\" names no driver file");
        continue;
      }
      // The file's name is looked up from the cleaned name, while the entry further down keeps the
      // raw name bytes of the JSON.
      const std::string name = names.driverFileOf(cleanName);
      const std::string shown = prefix + name;
      std::optional<Bytes> driver = readDriver(directoryFd, name, shown);
      if (!driver) continue;
      std::string differs;
      // Offsets count from the start of the 80-byte entry, and a driver file begins with what the
      // entry holds from byte 16 on. So carriedWord, at 22, is compared with driver bytes 6 and 7,
      // and longText ends at driver byte 64, which the driver must reach.
      for (const auto& [field, offset, width] :
           {std::tuple{"driverLength", 16, 2}, std::tuple{"carriedLong", 18, 4},
            std::tuple{"carriedWord", 22, 2}, std::tuple{"shortText", 24, 16},
            std::tuple{"longText", 40, 40}}) {
        const auto at = static_cast<std::size_t>(offset);
        const std::uint8_t* stored = described.raw.data() + at;
        // Goes on after a difference, so that one report lists the differing fields together, such
        // as "driverLength, shortText".
        if (!std::equal(stored, stored + width, driver->data() + (at - 16))) {
          differs.append(differs.empty() ? "" : ", ").append(field);
        }
      }
      if (!differs.empty()) {
        problem(shown, "differs from entry " +
                           std::to_string(json->numbers[i]) + " of " +
                           text::shownName(*settings_.fromJson) + " in " +
                           differs);
        continue;
      }
      Entry entry{shown, {}, {}, std::move(*driver)};
      // The name (bytes 0 to 7) and the reserved bytes (12 to 15) are in no driver file, so they
      // come from the JSON. Bytes 8 to 11, the body offset, are left behind because write() lays
      // the bodies out afresh.
      std::copy_n(described.raw.begin(), 8, entry.name.begin());
      std::copy_n(described.raw.begin() + 12, 4, entry.reserved.begin());
      entries_.push_back(std::move(entry));
    }
  }

  // -v: the entry, as added.
  void tellAdded(const Entry& entry) {
    // Told just before the entry's body is written or queued, so a line here does not mean that
    // the library was completed.
    if (!settings_.verbose) return;
    std::string cleanName;
    library::cleanText(entry.name, library::TextForm::kPlain, cleanName);
    std::string line(text::trimTrailingBlanks(cleanName));
    line.append(" (from ").append(text::shownName(entry.path)).append(")");
    line.append(files::hostLineEnd());
    console::writeWhole(STDERR_FILENO, line);
  }

  void write() {
    std::vector<std::int64_t> lengths;
    lengths.reserve(entries_.size());
    for (const Entry& entry : entries_) {
      lengths.push_back(static_cast<std::int64_t>(entry.driver.size()));
    }
    // Offsets are settled for the whole library before any output, so a layout that cannot be made
    // leaves the target untouched.
    const library::PlainLayout layout = library::plainLayout(lengths);
    if (!layout.problem.empty()) {
      problem(toStandardOutput_ ? "-" : target_,
              layout.problem + "; not written");
      return;
    }
    // The header and the directory, then each body.
    Bytes head(library::kHeaderSize + library::kEntrySize * entries_.size());
    const library::LibraryHeader header =
        library::makeHeader(headerWord0_, entries_.size());
    std::copy(header.raw.begin(), header.raw.end(), head.begin());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Entry& entry = entries_[i];
      const library::DirectoryEntry made = library::makeEntry(
          entry.name, entry.reserved, layout.bodyOffsets[i],
          std::span(entry.driver).first<library::kDriverHeaderSize>());
      // Entry i starts at kHeaderSize + 80 * i, so the third (i = 2) starts 160 bytes after the
      // header.
      std::copy(
          made.raw.begin(), made.raw.end(),
          head.begin() + static_cast<std::ptrdiff_t>(library::kHeaderSize +
                                                     library::kEntrySize * i));
    }
    if (toStandardOutput_) {
      writeToStandardOutput(head);
    } else {
      writeWhole(head);
    }
  }

  // Every piece, then the name: a failure leaves the name as it was.
  void writeWhole(const Bytes& head) {
    files::WholeFile file(host_, target_, settings_.noClobber);
    // The target was there at the first check, so nothing is begun for it.
    if (settings_.noClobber && targetIdentity_) {
      tellKept();
      return;
    }
    int error = file.begin();
    if (error == 0) error = file.write(head);
    // The first error stops the loop and is kept for the report below; place() is then passed
    // over.
    for (std::size_t i = 0; error == 0 && i < entries_.size(); ++i) {
      checkBreak();
      tellAdded(entries_[i]);
      error = file.write(
          std::span(entries_[i].driver).subspan(library::kDriverHeaderSize));
    }
    // The last chance for a break to leave the old file standing. It comes before the error is
    // looked at, so a break wins over a failed write.
    checkBreak();
    if (error == 0) error = file.place();
    // The name appeared after checkTarget() had looked. With -n that is a file to keep, not a
    // failure.
    if (error == EEXIST && settings_.noClobber) {
      tellKept();
    } else if (error == files::WholeFile::kTemporaryTaken) {
      problem(target_, std::string("not written: another program replaced its "
                                   "temporary file ") +
                           text::shownName(besideTarget(file.temporaryText())));
    } else if (error != 0) {
      problem(target_, files::hostErrorText(error));
    }
  }

  // A name in the directory of NEW.LBR, as the user would write it.
  std::string besideTarget(std::string_view name) const {
    // For "out/NEW.LBR" the part up to and including the slash is kept, giving "out/" plus the
    // name; for a bare "NEW.LBR" the name stands alone.
    const std::size_t cut = target_.find_last_of('/');
    std::string path =
        cut == std::string::npos ? std::string() : target_.substr(0, cut + 1);
    return path.append(name);
  }

  void tellKept() {
    // Without -v the file is kept silently; either way outcome_ is not marked failed.
    if (settings_.verbose)
      writeError(shownTarget_ + ": skipping existing file");
  }

  void writeToStandardOutput(const Bytes& head) {
    // The library is put together in memory and sent in one call, so a break noticed while
    // gathering the bodies sends nothing.
    std::string bytes(head.begin(), head.end());
    for (const Entry& entry : entries_) {
      checkBreak();
      tellAdded(entry);
      bytes.append(entry.driver.begin() + library::kDriverHeaderSize,
                   entry.driver.end());
    }
    checkBreak();
    const int error = console::writeWhole(standardOutputFd_, bytes);
    if (error == 0) return;
    // Given up after a break that waited too long for a reader.
    if (error == EINTR) throw BreakRun{};
    // Noted apart from a failure, and without a report line here.
    if (brokenPipeEndsQuietly(error)) {
      outcome_.brokenPipe = true;
      return;
    }
    problem("standard output", files::hostErrorText(error));
  }

  const CommandLine& settings_;
  int standardOutputFd_;
  std::unique_ptr<files::HostFiles> nativeHost_ = files::makeNativeHostFiles();
  // Refers to what nativeHost_ owns, so it must stay declared after it.
  files::HostFiles& host_ = *nativeHost_;
  std::string target_;
  bool toStandardOutput_;
  std::string shownTarget_;
  // Empty when the library goes to standard output or the target could not be described.
  std::optional<files::FileIdentity> targetIdentity_;
  // Low byte first: a word 0x1234 would be stored as 0x34, 0x12.
  std::array<std::uint8_t, 2> headerWord0_{
      static_cast<std::uint8_t>(library::kWrittenHeaderWord0 & 0xFF),
      static_cast<std::uint8_t>(library::kWrittenHeaderWord0 >> 8)};
  std::vector<Entry> entries_;
  CallOutcome outcome_;
};

}  // namespace

// Never inlined into runCommandLine: under Node, where each function is
// compiled at its first call, a run that lists, tests or unpacks never
// compiles the making of a library.
[[gnu::noinline]] int runLibraryCreation(const CommandLine& settings,
                                         int standardOutputFd) {
  return Creation(settings, standardOutputFd).run();
}

}  // namespace drvlib::run
