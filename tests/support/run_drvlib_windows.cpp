// The runner on Windows: drvlib.exe beside the test program, started by
// runDrvlibExe with the streams the options ask for.
#include "run_drvlib_windows.hpp"

#include <stdexcept>

#include "support/host_departures.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {

Host currentHost() { return Host::kWindows; }

RunResult runDrvlib(const std::filesystem::path& directory,
                    std::string_view input, const RunOptions& options) {
  // Refused before anything is started, so that a test cannot pass without the condition it asked
  // for.
  if (options.fileSizeLimit || options.ordinaryUser ||
      options.standardOutput == StandardOutput::kClosed) {
    throw std::invalid_argument("not a run Windows can give");
  }
  const InputKind inputKind = options.standardInput == StandardInput::kFile
                                  ? InputKind::kFile
                                  : InputKind::kPipe;
  // kClosed has been refused above, so the other case here is kPipe; its output is caught through
  // a file on this host, and the caller still finds it in RunResult::output.
  const OutputKind outputKind =
      options.standardOutput == StandardOutput::kReaderGone
          ? OutputKind::kPipeWithoutReader
          : OutputKind::kFile;
  const WindowsRun run =
      runDrvlibExe(directory, input, inputKind, options.arguments, outputKind,
                   StandardFiles{.output = options.outputFile,
                                 .error = options.errorFile,
                                 .append = options.append});
  RunResult result;
  result.output = run.output;
  result.errorOutput = run.errors;
  // Windows exit codes are unsigned 32-bit numbers, so one such as 0xC0000005 comes out negative.
  result.exitStatus = static_cast<int>(run.exitStatus);
  // For piped input the field keeps its -1, meaning not measured.
  if (inputKind == InputKind::kFile) result.inputUsed = run.inputUsed;
  return result;
}

}  // namespace drvlib::testkit
