// The whole program on every host, driven through redirected standard
// input and output: the dialogue and its answer rule, the questions as the
// screen shows them, and the dialogue cut short before any file is opened.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "run/dialogue.hpp"
#include "support/host_departures.hpp"
#include "support/library_builder.hpp"
#include "support/one_entry_library.hpp"
#include "support/rows.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

using Answers = std::vector<std::string>;

constexpr std::string_view kRedo = "\r\nRedo from start\r\n";

using testkit::rowName;

// --- Seven empty answers, with every form of line end ---------------------

struct LineEndRow {
  const char* name;
  std::string input;
  friend void PrintTo(const LineEndRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class EveryHostDialogueSevenEmptyAnswers
    : public EveryHost,
      public ::testing::WithParamInterface<LineEndRow> {};

TEST_P(EveryHostDialogueSevenEmptyAnswers, ListTheDefaultLibraryOnTheScreen) {
  const RunResult result = run(GetParam().input);

  EXPECT_EQ(result.output, transcript(Answers(7, "")) +
                               "  0  drivers in the library TTTT.LBR\r\n"
                               "\r\n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.errorOutput, "");
  // The missing library is left behind, empty; the listing went to the
  // screen, so nothing else is created.
  EXPECT_EQ(tree(), std::vector<std::string>{"TTTT.LBR"});
  EXPECT_EQ(fileBytes(at("TTTT.LBR")), "");
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, EveryHostDialogueSevenEmptyAnswers,
    ::testing::Values(LineEndRow{"CrLf", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},
                      LineEndRow{"LfOnly", "\n\n\n\n\n\n\n"},
                      LineEndRow{"CrOnly", "\r\r\r\r\r\r\r"},
                      // An LF right after a CR belongs to that CR; any other LF
                      // ends an answer of its own.
                      LineEndRow{"Mixed", "\n\r\n\n\r\r\n\n\n"}),
    rowName<LineEndRow>);

// --- Rejected lines are asked again ---------------------------------------

struct RedoRow {
  const char* name;
  Answers rejected;  // lines typed at question 2 and refused
  friend void PrintTo(const RedoRow& row, std::ostream* os) { *os << row.name; }
};

class EveryHostDialogueRedoFromStart
    : public EveryHost,
      public ::testing::WithParamInterface<RedoRow> {};

TEST_P(EveryHostDialogueRedoFromStart,
       RefusedLineIsAskedAgainAndNothingOfItIsUsed) {
  const RedoRow& row = GetParam();
  std::string input = "\r\n";
  std::string expected = transcript({""});
  for (const std::string& line : row.rejected) {
    input += line + "\r\n";
    expected +=
        std::string(run::kQuestions[1]) + line + "\r\n" + std::string(kRedo);
  }
  input += answerLines({"good", "", "", "", "", ""});
  expected += std::string(run::kQuestions[1]) + "good\r\n";
  for (std::size_t i = 2; i < 7; ++i) {
    expected += std::string(run::kQuestions[i]) + "\r\n";
  }
  expected += "  0  drivers in the library GOOD.LBR\r\n\r\n";

  const RunResult result = run(input);

  EXPECT_EQ(result.output, expected);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(tree(), std::vector<std::string>{"GOOD.LBR"});
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, EveryHostDialogueRedoFromStart,
    ::testing::Values(RedoRow{"CommaInUnquotedAnswer", {"a,b"}},
                      RedoRow{"TrailingComma", {"abc,"}},
                      RedoRow{"CommaAfterBlanks", {"   ,"}},
                      RedoRow{"TextAfterQuotedAnswer", {"\"a\" b"}},
                      RedoRow{"CommaAfterQuotedAnswer", {"\"a\","}},
                      RedoRow{"TwoRefusalsInARow", {"x,y", "\"p\"q"}}),
    rowName<RedoRow>);

// --- What an accepted line gives ------------------------------------------

struct TargetRow {
  const char* name;
  std::string typed;      // the bytes of answer 1
  std::string echoed;     // what standard output shows of it
  std::string targetDir;  // as the listing line shows it
  friend void PrintTo(const TargetRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class EveryHostDialogueTargetAnswer
    : public EveryHost,
      public ::testing::WithParamInterface<TargetRow> {};

TEST_P(EveryHostDialogueTargetAnswer, ListingLineShowsTheAnswerAsTaken) {
  const TargetRow& row = GetParam();
  writeOneEntryLibrary(at("ONE.LBR"));
  const std::string input =
      row.typed + "\r\n" + answerLines({"one", "", "n", "n", "n", "n"});

  const RunResult result = run(input);

  EXPECT_EQ(result.output,
            transcript({row.echoed, "one", "", "n", "n", "n", "n"}) +
                std::string(kOneEntryCountLine) + zeroEntryLine(row.targetDir) +
                "\r\n");
  EXPECT_EQ(result.exitStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, EveryHostDialogueTargetAnswer,
    ::testing::Values(
        TargetRow{"Plain", "r200", "r200", "r200"},
        TargetRow{"CaseKept", "R200", "R200", "R200"},
        TargetRow{"LeadingBlanksGo", "   r200", "   r200", "r200"},
        TargetRow{"TrailingSpacesGo", "r200   ", "r200   ", "r200"},
        TargetRow{"InnerSpacesStay", "my dir", "my dir", "my dir"},
        TargetRow{"EmptyTakesDefault", "", "", "r2xx"},
        TargetRow{"BlanksOnlyTakeDefault", "    ", "    ", "r2xx"},
        TargetRow{"QuotedCommaAndBlanksKept", "\"a, b \"", "\"a, b \"",
                  "a, b "},
        TargetRow{"QuoteRunsToLineEnd", "\"r 2,", "\"r 2,", "r 2,"},
        TargetRow{"BlanksAfterClosingQuote", "\"r200\"   ", "\"r200\"   ",
                  "r200"},
        TargetRow{"BlanksBeforeQuote", "  \"q\"", "  \"q\"", "q"},
        // Redirected bytes act as the keys that type them.
        TargetRow{"TabEntersSpacesToColumnEight", "\tr200", "        r200",
                  "r200"},
        TargetRow{"BackspaceDeletesLeft", "r2x\b00", "r200", "r200"},
        TargetRow{"EscDeletesTheLine", "junk\x1br200", "r200", "r200"},
        // The 256th character is refused with the bell, written at once.
        TargetRow{"LineHoldsAtMost255Characters", std::string(256, 'a'),
                  "\a" + std::string(255, 'a'), std::string(255, 'a')}),
    rowName<TargetRow>);

struct YesNoRow {
  const char* name;
  std::string typed;
  bool yes;
  friend void PrintTo(const YesNoRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class EveryHostDialogueYesNoAnswer
    : public EveryHost,
      public ::testing::WithParamInterface<YesNoRow> {};

// Answer 6 asks for the comma-delimited listing; with the output answer
// empty it goes to the screen right after the entry line.
TEST_P(EveryHostDialogueYesNoAnswer, OnlyAFirstYMeansYes) {
  const YesNoRow& row = GetParam();
  writeOneEntryLibrary(at("ONE.LBR"));
  const Answers answers{"r200", "one", "", "n", "n", row.typed, "n"};

  const RunResult result = run(answerLines(answers));

  const std::string commaLine =
      row.yes ? "\"1\",\"r200\",\"\",\"\",\"\"\r\n" : "";
  EXPECT_EQ(result.output, transcript(answers) +
                               std::string(kOneEntryCountLine) +
                               zeroEntryLine("r200") + commaLine + "\r\n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(tree(), std::vector<std::string>{"ONE.LBR"});
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, EveryHostDialogueYesNoAnswer,
    ::testing::Values(
        YesNoRow{"LowerY", "y", true}, YesNoRow{"UpperY", "Y", true},
        YesNoRow{"Yes", "yes", true}, YesNoRow{"Yup", "Yup", true},
        YesNoRow{"YAfterBlanks", "   y", true},
        YesNoRow{"QuotedWithComma", "\"y, sure\"", true},
        YesNoRow{"Empty", "", false}, YesNoRow{"LowerN", "n", false},
        YesNoRow{"No", "No", false}, YesNoRow{"OtherLetter", "x", false},
        YesNoRow{"Digit", "1", false}, YesNoRow{"NThenY", "ny", false},
        YesNoRow{"QuotedBlankFirst", "\" y\"", false}),
    rowName<YesNoRow>);

// --- The dialogue cut short ------------------------------------------------

struct CutShortRow {
  const char* name;
  std::string input;
  std::string expected;
  int exitStatus;
  friend void PrintTo(const CutShortRow& row, std::ostream* os) {
    *os << row.name;
  }
};

class EveryHostDialogueCutShort
    : public EveryHost,
      public ::testing::WithParamInterface<CutShortRow> {};

TEST_P(EveryHostDialogueCutShort, EndsBeforeAnyFileIsOpened) {
  const CutShortRow& row = GetParam();

  const RunResult result = run(row.input);

  EXPECT_EQ(maskLocations(result.output), row.expected);
  EXPECT_EQ(result.exitStatus, row.exitStatus);
  EXPECT_EQ(result.errorOutput, "");
  EXPECT_EQ(tree(), std::vector<std::string>{});
}

const std::string kPastEnd = reportLine("Input past end of file");

INSTANTIATE_TEST_SUITE_P(
    Hosts, EveryHostDialogueCutShort,
    ::testing::Values(
        CutShortRow{"NoInput", "", std::string(run::kQuestions[0]) + kPastEnd,
                    1},
        CutShortRow{"AfterTwoAnswers", "r200\r\ndrivers\r\n",
                    transcript({"r200", "drivers"}) +
                        std::string(run::kQuestions[2]) + kPastEnd,
                    1},
        // An answer not ended by a line end is not taken, nor shown.
        CutShortRow{
            "InTheMiddleOfALine", "r200\r\ndri",
            transcript({"r200"}) + std::string(run::kQuestions[1]) + kPastEnd,
            1},
        CutShortRow{"AfterSixAnswers", answerLines(Answers(6, "")),
                    transcript(Answers(6, "")) +
                        std::string(run::kQuestions[6]) + kPastEnd,
                    1},
        // Ctrl+C typed into the answer line is a break: "*Break*" where
        // the output stands, with no line end around it.
        CutShortRow{
            "CtrlCInTheAnswer", "r200\r\nab\x03",
            transcript({"r200"}) + std::string(run::kQuestions[1]) + "*Break*",
            130}),
    rowName<CutShortRow>);

using EveryHostDialogueQuestions = EveryHost;

// The seven questions as the screen shows them: each 58 characters ending
// in a blank, so that every answer starts in column 59.
TEST_F(EveryHostDialogueQuestions, AreShownAsTheyStandAndLineUpTheAnswers) {
  const std::string_view shown[] = {
      "Enter target subdirectory (r200, r201, r220, ...) [r2xx]: ",
      "Enter Lotus Driver Library file name          [tttt.lbr]: ",
      "Enter output .lst name or press ENTER for screen  [con:]: ",
      "Want unpacked driver (*.dvr) files?                [y/N]? ",
      "Want separate code tail (*.cod) files?             [y/N]? ",
      "Want comma-delimited (*.dta) listing file?         [y/N]? ",
      "Want debug (*.dbg) listing file?                   [y/N]? ",
  };
  const Answers answers = {"r200", "one", "", "n", "n", "n", "n"};
  writeOneEntryLibrary(at("ONE.LBR"));
  std::string expected;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(shown[i].size(), 58U) << shown[i];
    EXPECT_EQ(shown[i].back(), ' ') << shown[i];
    expected.append(shown[i]).append(answers[i]).append("\r\n");
  }
  expected += kOneEntryCountLine;
  expected += zeroEntryLine("r200") + "\r\n";
  const RunResult result = run(answerLines(answers));
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.output, expected);
}

}  // namespace
}  // namespace drvlib::testkit
