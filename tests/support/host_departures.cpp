#include "support/host_departures.hpp"

#include <string>

namespace drvlib::testkit {

namespace {

struct Departure {
  Host host;
  // "Suite.Test", or a start of it and "*": every case that starts so.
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

bool matches(std::string_view pattern, std::string_view testCase) {
  if (pattern.ends_with('*')) {
    pattern.remove_suffix(1);
    return testCase.starts_with(pattern);
  }
  return pattern == testCase;
}

// "Prefix/Suite" to "Suite", "Test/Param" to "Test".
std::string_view afterSlash(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}
std::string_view beforeSlash(std::string_view name) {
  return name.substr(0, name.find('/'));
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
      std::string(afterSlash(info->test_suite_name())) + "." +
      std::string(beforeSlash(info->name()));
  if (const char* reason = departure(testCase, currentHost())) {
    GTEST_SKIP() << reason;
  }
}

}  // namespace drvlib::testkit
