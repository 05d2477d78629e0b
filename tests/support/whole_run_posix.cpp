// The whole run on POSIX: the built drvlib with its standard input a pipe
// and no controlling terminal.
#include "support/whole_run.hpp"

#include "support/run_drvlib.hpp"

namespace drvlib::testkit {

WholeRun runWhole(const std::filesystem::path& dir, std::string_view input,
                  const std::vector<std::string>& arguments) {
  const RunResult result = runDrvlib(dir, input, {.arguments = arguments});
  return {result.exitStatus, result.output, result.errorOutput};
}

}  // namespace drvlib::testkit
