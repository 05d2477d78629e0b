#include "support/host_departures.hpp"

#include <string>

namespace drvlib::testkit {

namespace {

struct Departure {
  Host host;
  // "Suite.Test" or "Suite.Test/Row" (without an instantiation's prefix),
  // each "*" standing for any run of characters.
  const char* testCase;
  const char* reason;
};

// Every case of tests/whole/ runs on every host but these: what a host
// lacks, and the few cases too slow for a host's start-up that test no host
// code. The rest take about 4 s under Node and 11 s under Wine.
constexpr Departure kDepartures[] = {
    // The npm build is the command line alone: without arguments it says
    // so in one line and ends with status 2 (web/test/node.test.mjs).
    {Host::kNode, "EveryHostDialogue*", "the npm build has no dialogue"},
    // A symbolic link needs a privilege on Windows that a test run lacks;
    // its hard links run.
    {Host::kWindows, "EveryHostDialogueLibraryNeverAnOutput.*/*BySymbolicLink",
     "no symbolic links without a privilege"},
    // Forty-four runs, each kind of foreign file under four calls: 14 s
    // under Wine, 3 s under Node, where a start costs 80 to 300 ms. The kind
    // is told by shared code that no host part touches.
    {Host::kWindows,
     "EveryHostVerdicts.AFileThatIsNoLibraryIsOneLineNamingItsKind",
     "44 slow starts; no host code in it"},
    {Host::kNode,
     "EveryHostVerdicts.AFileThatIsNoLibraryIsOneLineNamingItsKind",
     "44 slow starts; no host code in it"},
};

// `pattern` against the whole of `testCase`, each "*" standing for any run
// of characters.
bool matches(std::string_view pattern, std::string_view testCase) {
  if (pattern.empty()) return testCase.empty();
  if (pattern.front() == '*') {
    for (std::size_t skip = 0; skip <= testCase.size(); ++skip) {
      if (matches(pattern.substr(1), testCase.substr(skip))) return true;
    }
    return false;
  }
  return !testCase.empty() && pattern.front() == testCase.front() &&
         matches(pattern.substr(1), testCase.substr(1));
}

// "Prefix/Suite" to "Suite".
std::string_view afterSlash(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

const char* departure(std::string_view testCase, Host host) {
  for (const Departure& entry : kDepartures) {
    if (entry.host == host && matches(entry.testCase, testCase)) {
      return entry.reason;
    }
  }
  return nullptr;
}

std::string_view lineEnd() {
  return currentHost() == Host::kWindows ? "\r\n" : "\n";
}

std::string hostLines(std::string_view text) {
  std::string lines;
  for (const char c : text) {
    if (c == '\n') {
      lines += lineEnd();
    } else {
      lines += c;
    }
  }
  return lines;
}

std::string_view existingName(std::string_view found,
                              std::string_view spelled) {
  return currentHost() == Host::kWindows ? spelled : found;
}

std::string_view directoryAsFileError() {
  return currentHost() == Host::kWindows ? "Permission denied"
                                         : "Is a directory";
}

void EveryHost::SetUp() {
  DrvlibTest::SetUp();
  const ::testing::TestInfo* info =
      ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string testCase =
      std::string(afterSlash(info->test_suite_name())) + "." + info->name();
  if (const char* reason = departure(testCase, currentHost())) {
    GTEST_SKIP() << reason;
  }
}

}  // namespace drvlib::testkit
