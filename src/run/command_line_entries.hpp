// What the command line makes of a library once it is open: the verdict on
// the library and on the entries chosen, then by mode the listing and the
// driver and code-tail files (each entry's reports as the walk passes it),
// the JSON line of -j, or the verdict of -t.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/verdict.hpp"
#include "run/command_line_options.hpp"
#include "run/host_directory_target.hpp"
#include "run/run_flow.hpp"

namespace drvlib::run {

class CommandLineEntries final : private EntryWatch {
 public:
  // `say` puts one line on standard error, as a problem of the call.
  // `target` is where the files go, when the call writes any.
  CommandLineEntries(const CommandLine& settings, RunFiles& runFiles,
                     const std::unique_ptr<CommandLineTarget>& target,
                     std::function<void(std::string_view)> say);

  // The library open in the run's files, named `library` as given: its
  // verdict, then what the mode writes of it. `state` is where the walk is.
  void run(const std::string& library, WalkState& state);

  // After the last library: each -e pattern that matched no entry of a
  // library read.
  void reportUnmatchedPatterns();

  // -t's verdict on a library that could not be read to its verdict, for
  // `cause` (the listing open).
  void testUnreadable(const std::string& library, std::string_view cause);

  // -t's last line, once every library has its verdict, when there were
  // several.
  void writeTestSummary();

 private:
  bool judge(const std::string& library, WalkState& state);
  // Under Node each function is compiled the first time it runs: what
  // only some runs do stays out of the functions every run meets (each
  // mode's work, the reports of a library that is not sound).
  [[gnu::noinline]] void reportLibrary(const std::string& library);
  void reportEntries(const std::string& library);
  [[gnu::noinline]] void listLibrary(const std::string& library,
                                     WalkState& state);
  void writeDisplay(const std::string& library);
  bool unpacks(const WalkState& state) override;
  void visited(const WalkState& state) override;
  [[gnu::noinline]] void writeJson(const std::string& library);
  [[gnu::noinline]] void testLibrary(const std::string& library);
  void writeVerdict(std::string line, bool sound);

  const CommandLine& settings_;
  RunFiles& runFiles_;
  const std::unique_ptr<CommandLineTarget>& target_;
  std::function<void(std::string_view)> say_;
  // The JSON line being formatted, up to one piece of it.
  std::string jsonPiece_;
  bool displayed_ = false;
  // The library being read, as shown, and its verdict.
  std::string library_;
  library::LibraryHeader header_;
  std::int16_t entryCount_ = 0;
  std::int32_t inside_ = 0;  // entries wholly inside the file
  output::LibraryVerdict verdict_;
  std::vector<output::CheckedEntry> chosen_;
  // Which -e patterns matched an entry of a library read.
  std::vector<bool> patternMatched_;
  bool anyLibraryRead_ = false;
  // -t's libraries with a verdict so far, and the sound ones among them.
  std::int32_t tested_ = 0;
  std::int32_t testedSound_ = 0;
};

}  // namespace drvlib::run
