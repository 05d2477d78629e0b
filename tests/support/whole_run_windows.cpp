// The whole run on Windows: drvlib.exe beside the test program, its
// standard input a file.
#include "run_drvlib_windows.hpp"
#include "support/whole_run.hpp"

namespace drvlib::testkit {

WholeRun runWhole(const std::filesystem::path& dir, std::string_view input,
                  const std::vector<std::string>& arguments) {
  const WindowsRun run = runDrvlibExe(dir, input, InputKind::kFile, arguments);
  return {static_cast<int>(run.exitStatus), run.output, run.errors};
}

}  // namespace drvlib::testkit
