// Redirected input is read no further than the answers a run uses: several
// runs fed from one answer file or one pipe each take their seven lines, and
// whatever follows stays for the next reader. Lines may end in CR LF or in
// LF alone; an answer line of megabytes is read in linear time.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "run/dialogue.hpp"
#include "support/library_builder.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

using namespace std::chrono_literals;

enum class Feed { kFile, kPipe };
void PrintTo(Feed feed, std::ostream* out) {
  *out << (feed == Feed::kFile ? "File" : "Pipe");
}

struct SharedInputRow {
  const char* name;
  Feed feed;
  const char* lineEnd;
};
void PrintTo(const SharedInputRow& row, std::ostream* out) { *out << row.name; }

class SharedInput : public DrvlibTest,
                    public ::testing::WithParamInterface<SharedInputRow> {
 protected:
  // Runs `script` with `input` on its standard input, the way the row feeds
  // it, and with no controlling terminal.
  int runScript(const std::string& script, const std::string& input) {
    writeFileBytes(at("input"), input);
    writeFileBytes(at("script"), script);
    const std::string command =
        "cd '" + dir().string() + "' && " +
        (GetParam().feed == Feed::kFile
             ? std::string("setsid -w sh ./script < input")
             : std::string("cat input | setsid -w sh ./script")) +
        " 2> errors";
    return std::system(command.c_str());
  }

  std::string lines(const std::vector<std::string>& answers) const {
    std::string text;
    for (const std::string& answer : answers) {
      text += answer + GetParam().lineEnd;
    }
    return text;
  }
};

// Two runs and a reader after them share one input: each run takes its own
// answers, nothing more, and the rest stays for the reader, byte for byte.
TEST_P(SharedInput, EachRunTakesItsAnswersAndLeavesTheRest) {
  LibraryBuilder()
      .entry({.name = "EPSON", .shortText = "printer"})
      .writeTo(at("LIB.LBR"));
  const std::vector<std::string> first = {"r200", "lib", "one", "n",
                                          "n",    "n",   "n"};
  const std::vector<std::string> second = {"r300", "lib", "two", "n",
                                           "n",    "n",   "y"};
  const std::string rest = "after the answers\r\nand \x1a more\n";
  const std::string script =
      "\"$DRVLIB\" > first.out\n"
      "echo $? > first.status\n"
      "\"$DRVLIB\" > second.out\n"
      "echo $? > second.status\n"
      "cat > rest\n";
  ::setenv("DRVLIB", DRVLIB_BINARY, 1);
  ASSERT_EQ(runScript(script, lines(first) + lines(second) + rest), 0)
      << fileBytes(at("errors")).value_or("");

  EXPECT_EQ(fileBytes(at("first.status")), "0\n");
  EXPECT_EQ(fileBytes(at("second.status")), "0\n");
  EXPECT_EQ(fileBytes(at("first.out")), transcript(first));
  EXPECT_EQ(fileBytes(at("second.out")), transcript(second));
  EXPECT_NE(fileBytes(at("ONE.LST")).value_or("").find("r200"),
            std::string::npos);
  EXPECT_NE(fileBytes(at("TWO.LST")).value_or("").find("r300"),
            std::string::npos);
  EXPECT_TRUE(fileBytes(at("TWO.DBG")));
  EXPECT_EQ(fileBytes(at("rest")), rest);
}

// A run cut short by the end of its answers or by a failure takes no byte
// past the last answer it read either.
TEST_P(SharedInput, ARunThatFailsLeavesTheRestToo) {
  LibraryBuilder().entry({.name = "EPSON"}).writeTo(at("LIB.LBR"));
  const std::vector<std::string> answers = {"nodir", "lib", "", "y",
                                            "n",     "n",   "n"};
  const std::string rest = "next\r\n";
  const std::string script =
      "\"$DRVLIB\" > first.out\n"
      "echo $? > first.status\n"
      "cat > rest\n";
  ::setenv("DRVLIB", DRVLIB_BINARY, 1);
  ASSERT_EQ(runScript(script, lines(answers) + rest), 0);
  EXPECT_EQ(fileBytes(at("first.status")), "1\n");
  EXPECT_EQ(fileBytes(at("rest")), rest);
}

INSTANTIATE_TEST_SUITE_P(
    E2e, SharedInput,
    ::testing::Values(SharedInputRow{"FileCrLf", Feed::kFile, "\r\n"},
                      SharedInputRow{"FileLf", Feed::kFile, "\n"},
                      SharedInputRow{"PipeCrLf", Feed::kPipe, "\r\n"},
                      SharedInputRow{"PipeLf", Feed::kPipe, "\n"}),
    [](const auto& row) { return std::string(row.param.name); });

class LongAnswerLine : public DrvlibTest,
                       public ::testing::WithParamInterface<Feed> {};

// An answer line of 2 MiB keeps its first 255 characters; every character
// past them sounds the bell. Read byte by byte from a pipe, or in blocks
// from a file, it takes a few seconds at most: linear time.
TEST_P(LongAnswerLine, KeepsItsFirstCharactersInLinearTime) {
  constexpr std::size_t kLength = std::size_t{2} << 20;
  LibraryBuilder().entry({.name = "EPSON"}).writeTo(at("LIB.LBR"));
  const std::string longLine(kLength, 'a');
  const std::vector<std::string> after = {"lib", "out", "n", "n", "n", "n"};
  writeFileBytes(at("input"), longLine + "\r\n" + answerLines(after));
  const std::string command =
      "cd '" + dir().string() + "' && " +
      (GetParam() == Feed::kFile
           ? std::string("setsid -w '") + DRVLIB_BINARY + "' < input"
           : std::string("cat input | setsid -w '") + DRVLIB_BINARY + "'") +
      " > out 2> errors";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);

  const std::string kept(255, 'a');
  std::vector<std::string> typed = {kept};
  typed.insert(typed.end(), after.begin(), after.end());
  std::string expected = transcript(typed);
  // The bells of the refused characters follow the question.
  expected.insert(run::kQuestions[0].size(),
                  std::string(kLength - kept.size(), '\a'));
  const std::string output = fileBytes(at("out")).value_or("");
  EXPECT_EQ(output.size(), expected.size());
  EXPECT_TRUE(output == expected) << "the transcript differs";
  EXPECT_NE(fileBytes(at("OUT.LST")).value_or("").find(kept),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(E2e, LongAnswerLine,
                         ::testing::Values(Feed::kFile, Feed::kPipe),
                         [](const auto& row) {
                           return std::string(
                               row.param == Feed::kFile ? "File" : "Pipe");
                         });

}  // namespace
}  // namespace drvlib::testkit
