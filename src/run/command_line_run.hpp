// The run of one command-line call, for the files of src/run that make it:
// command_line.cpp takes the libraries in turn (their files, the outputs,
// the closing), command_line_entries.cpp what each library's entries give
// (the verdict, the listing and the files, -j, -t, and their reports).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/host_files.hpp"
#include "files/opener.hpp"
#include "output/library_check.hpp"
#include "run/call_files.hpp"
#include "run/command_line_options.hpp"
#include "run/host_directory_target.hpp"
#include "run/run_flow.hpp"

namespace drvlib::run {

class CommandLineRun final : private EntryWatch {
 public:
  CommandLineRun(const CommandLine& settings, int standardOutputFd);

  // The exit status: 0 all done, 1 a problem, 2 the call refused, 130 a
  // break.
  int run();

 private:
  // --- The libraries in turn, their files (command_line.cpp) ---
  void guardLibraries();
  void guardOutputs();
  void makeTarget();
  files::OpenFile openNamedOutput(const std::optional<std::string>& file,
                                  Step step);
  void openOutputs();
  files::OpenFile openLibrary(LibraryArgument& library);
  bool runLibrary(LibraryArgument& argument);
  // Closes what `closing` takes; a failure is reported, and closing goes on.
  void closeFiles(Closing closing);

  // --- Standard error, in order with standard output (command_line.cpp) ---
  std::string shownOutput(const std::optional<std::string>& file) const;
  void flushStandardOutput();
  void say(std::string_view line);
  void report(const RunFailure& failure, std::string_view library,
              const WalkState& state);

  // --- What the entries give (command_line_entries.cpp) ---
  void judge(const std::string& library, WalkState& state);
  void reportUnmatchedPatterns();
  void reportEntries(const std::string& library);
  void listLibrary(const std::string& library, WalkState& state);
  void writeDisplay(const std::string& library);
  bool unpacks(const WalkState& state) override;
  void visited(const WalkState& state) override;
  void writeJson(const std::string& library);
  void testLibrary(const std::string& library);

  const CommandLine& settings_;
  int standardOutputFd_;
  std::unique_ptr<files::HostFiles> nativeHost_ = files::makeNativeHostFiles();
  files::HostFiles& host_ = *nativeHost_;
  files::FileSystem fileSystem_;
  std::unique_ptr<CommandLineTarget> target_;
  std::vector<LibraryArgument> libraries_;
  // The JSON line being formatted, up to one piece of it.
  std::string jsonPiece_;
  // The display (runFiles_.display) is the long listing or the names
  // (-l -v, -1).
  RunFiles runFiles_;
  bool outputsOpened_ = false;
  bool failed_ = false;
  bool brokenPipe_ = false;
  bool displayed_ = false;
  // The library being run, as given, and where its walk is: what a failure
  // names, also one met while its files are closed after a break.
  std::string_view libraryPath_;
  WalkState state_;
  // The library being read, as shown, and its verdict.
  std::string library_;
  std::int16_t entryCount_ = 0;
  std::int32_t inside_ = 0;  // entries wholly inside the file
  output::LibraryVerdict verdict_;
  std::vector<output::CheckedEntry> chosen_;
  // Which -e patterns matched an entry of a library read.
  std::vector<bool> patternMatched_;
  bool anyLibraryRead_ = false;
};

}  // namespace drvlib::run
