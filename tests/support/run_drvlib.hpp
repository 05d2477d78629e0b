// Runs the program under test as a child process the way a script would: in
// a fresh directory of its own, with its answers on standard input (a pipe or
// a file), standard output and standard error caught, and no console or
// controlling terminal, so that the screen is standard output and every byte
// the program shows can be compared.
//
// One interface for every host: runDrvlib is defined once per host by file
// name (run_drvlib_posix.cpp: the Linux build, or the npm build under Node
// when DRVLIB_HOST=node; run_drvlib_windows.cpp: drvlib.exe), so that a case
// written against it runs on each. What a host does otherwise is listed in
// support/host_departures.hpp.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/dialogue_text.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::testkit {

enum class StandardInput {
  kPipe,  // written into a pipe, which is then closed
  kFile,  // a file of its own; RunResult::inputUsed says how far it was read
};

enum class StandardOutput {
  kPipe,        // read in full into RunResult::output
  kClosed,      // no descriptor 1 at all (POSIX only)
  kReaderGone,  // a pipe whose reader closed it before the first byte
};

struct RunOptions {
  // RLIMIT_FSIZE for the child, in bytes; a file-size limit makes a write
  // come up short, as on a full disk (POSIX only).
  std::optional<std::uint64_t> fileSizeLimit{};
  // Run as the ordinary user nobody when the tests run as root, so that
  // permission bits refuse what they say (the directory must let nobody in;
  // POSIX only).
  bool ordinaryUser = false;
  // The command-line arguments after the program's name; none for the
  // dialogue.
  std::vector<std::string> arguments{};
  StandardInput standardInput = StandardInput::kPipe;
  StandardOutput standardOutput = StandardOutput::kPipe;
  // Standard output and standard error on files the test names instead,
  // opened as a shell's 1<> opens them (created if missing, kept, written
  // from the start) or, with `append`, as its >> does; the result then
  // holds nothing of that stream.
  std::filesystem::path outputFile{};
  std::filesystem::path errorFile{};
  bool append = false;
};

struct RunResult {
  std::string output;       // every byte of standard output, in order
  std::string errorOutput;  // standard error: the dialogue never writes there
  int exitStatus = -1;      // the exit code, or 128 + the signal number
  bool timedOut = false;    // killed after waiting too long
  std::int64_t inputUsed = -1;  // bytes of a file input read by the run
};

// Starts the program under test in `directory` with `input` on standard
// input and waits for it to end. Throws where the host cannot give what
// `options` ask.
RunResult runDrvlib(const std::filesystem::path& directory,
                    std::string_view input, const RunOptions& options = {});

// The failure report line with its location masked, as maskLocations leaves
// it: CR LF, the message, the fixed words, "####:####", CR LF.
std::string reportLine(std::string_view message);

// Replaces the location of every well-formed report ("at address " and two
// groups of four upper-case hexadecimal digits, then CR LF) by "####:####",
// so that a whole output can be compared byte for byte.
std::string maskLocations(const std::string& output);

// The locations of the reports in an output, in order.
std::vector<std::string> reportLocations(const std::string& output);

// Each test gets a fresh temporary directory, drive C: of its runs.
class DrvlibTest : public testkit::TempDirTest {
 protected:
  RunResult run(std::string_view input, const RunOptions& options = {}) const {
    return runDrvlib(dir(), input, options);
  }
  // A run of the command line: these arguments, nothing on standard input.
  RunResult cli(std::vector<std::string> arguments,
                RunOptions options = {}) const {
    options.arguments = std::move(arguments);
    return runDrvlib(dir(), "", options);
  }
};

}  // namespace drvlib::testkit
