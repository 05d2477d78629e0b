// Whole runs of the built drvlib.exe on Windows (under Wine here): started in
// a test's directory with its answers on redirected standard input, a file
// or a pipe, standard output caught in a file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace drvlib::testkit {

enum class InputKind { kFile, kPipe };

// Standard output: a file; a pipe whose reader is gone; or a named pipe
// whose reader connects only half a second after the start, as a parent
// that hands over the pipe before it opens the other end: what is written
// before then is refused with ERROR_PIPE_LISTENING.
enum class OutputKind { kFile, kPipeWithoutReader, kPipeConnectedLate };

// Standard output and standard error on files the test names, opened as a
// shell's 1<> opens them (kept, written from the start) or its >> (kept,
// written at the end); an empty path keeps the run's own file, whose bytes
// the run's result then holds.
struct StandardFiles {
  std::filesystem::path output = {};
  std::filesystem::path error = {};
  bool append = false;
};

struct WindowsRun {
  unsigned long exitStatus = 0;
  std::string output;          // standard output, byte for byte
  std::string errors;          // standard error
  std::int64_t inputUsed = 0;  // bytes of a file input read by the run
};

// drvlib.exe beside the test program, run in `dir` with `input` as its
// standard input and `arguments` on its command line.
WindowsRun runDrvlibExe(const std::filesystem::path& dir,
                        std::string_view input,
                        InputKind kind = InputKind::kFile,
                        const std::vector<std::string>& arguments = {},
                        OutputKind outputKind = OutputKind::kFile,
                        const StandardFiles& standardFiles = {});

}  // namespace drvlib::testkit
