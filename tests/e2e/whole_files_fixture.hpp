// The fixture of the command line's whole-file tests: a shell script run in
// the test's directory with the built program as $D, and the temporary
// files a replacement may leave behind.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_drvlib.hpp"

namespace drvlib::testkit {

struct ShellResult {
  int status = -1;
  std::string errorOutput;
};

class WholeFiles : public DrvlibTest {
 protected:
  // Runs `script` with sh in the test's directory, the built program as
  // $D; standard error is collected beside the directory unless the
  // script sends it elsewhere.
  ShellResult shell(const std::string& script) const {
    const std::string errors = dir().string() + ".err";
    const std::string command = "cd '" + dir().string() + "' && D='" +
                                DRVLIB_BINARY + "' && export D && { " + script +
                                "\n} 2>'" + errors + "'";
    const int raw = std::system(command.c_str());
    ShellResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.errorOutput = fileBytes(errors).value_or("");
    std::filesystem::remove(errors);
    return result;
  }
};

}  // namespace drvlib::testkit
