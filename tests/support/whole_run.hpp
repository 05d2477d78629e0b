// One whole run of the built program, the same call on every host whose
// build runs the whole-program tests: started in a test's directory with
// `input` on its redirected standard input and `arguments` on its command
// line, standard output and standard error caught. Each host's runner
// defines it (whole_run_posix.cpp, whole_run_windows.cpp), so that the
// cases in tests/whole/ run against every build.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace drvlib::testkit {

struct WholeRun {
  int exitStatus = -1;
  std::string output;  // standard output, byte for byte
  std::string errors;  // standard error
};

WholeRun runWhole(const std::filesystem::path& dir, std::string_view input,
                  const std::vector<std::string>& arguments = {});

}  // namespace drvlib::testkit
