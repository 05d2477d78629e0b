// The keys of the answer line at a terminal, in the escape-sequence forms of
// several terminal families: each edited answer becomes the target directory
// shown in the listing, and the terminal is given back as it was found.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_driver.hpp"
#include "e2e/terminal_fixture.hpp"
#include "support/library_builder.hpp"
#include "support/rows.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;
using testkit::rowName;

// --- The line editing
// ---------------------------------------------------------

// The answer to question 1 shows whole, as typed, in the listing line.
struct KeyCase {
  const char* name;
  std::string keys;
  // The line's text once Enter is sent, trailing and inner spaces included, since the listing is
  // compared byte for byte.
  std::string targetDir;
  // Whether the bell rings at least once in the whole run; false demands that it never rings.
  bool bell = false;
};

// The table is built on the first call and shared by the later ones, so the reference stays valid
// between tests.
const std::vector<KeyCase>& keyCases() {
  // As many characters as the line takes: one more is refused with the bell, while overwriting
  // still works.
  const std::string full(255, 'a');
  // Typing overwrites unless {Ins} has switched to inserting. In MovingKeyEndsInsert, X is
  // inserted before "abcd", {Right} steps over the a and ends inserting, so Y replaces the b:
  // "XaYcd". Tab stops are eight columns apart: after "ab" a tab enters six spaces, and in
  // TabOverwrites it starts at column 1 and blanks seven characters, b to h, leaving "ij".
  static const std::vector<KeyCase> cases = {
      {"OverwriteAfterHome", "abcd{Home}XY", "XYcd"},
      {"InsertAfterHome", "abcd{Home}{Ins}XY", "XYabcd"},
      {"InsTwiceIsOverwriteAgain", "abcd{Home}{Ins}{Ins}XY", "XYcd"},
      {"MovingKeyEndsInsert", "abcd{Home}{Ins}X{Right}Y", "XaYcd"},
      {"EscEndsInsert", "abcd{Home}{Ins}{Esc}xy{Home}Z", "Zy"},
      {"EndThenType", "abcd{Home}X{End}Z", "XbcdZ"},
      {"LeftThenOverwrite", "abcd{Left}{Left}X", "abXd"},
      {"RightInsideTheText", "abcd{Home}{Right}{Right}X", "abXd"},
      {"RightAtTheEndAppendsASpace", "ab{Right}{Right}c", "ab  c"},
      {"DelUnderTheCursor", "abcd{Home}{Right}{Del}", "acd"},
      {"DelAtTheEndDoesNothing", "abcd{Del}e", "abcde"},
      {"BackspaceBothForms", "abcd{BS}{CtrlH}x", "abx"},
      {"BackspaceInsideTheText", "abcd{Left}{BS}", "abd"},
      {"EscErasesTheLine", "abcd{Esc}xy", "xy"},
      {"CtrlEndCutsTheRest", "abcdef{Home}{Right}{Right}{CtrlEnd}Z", "abZ"},
      {"TabToTheNextStop", "ab{Tab}c", "ab      c"},
      {"TabAtAStopEntersEight", "abcdefgh{Tab}x", "abcdefgh        x"},
      {"TabOverwrites", "abcdefghij{Home}{Right}{Tab}", "a       ij"},
      {"FunctionKeyIgnored", "ab{F1}c", "abc"},
      {"UpRefusedWithTheBell", "ab{Up}c", "abc", true},
      {"CharacterPastTheLimitRefused", full + "b", full, true},
      {"InsertIntoAFullLineRefused", full + "{Home}{Ins}b", full, true},
      {"OverwriteInAFullLine", full + "{Home}b", "b" + full.substr(1)},
  };
  return cases;
}

class TerminalKeys : public TerminalTest,
                     public ::testing::WithParamInterface<Dialect> {};

TEST_P(TerminalKeys, EditedAnswerBecomesTheTargetDir) {
  LibraryBuilder()
      .entry({.name = "EPSON",
              .shortText = "Epson FX-80",
              .longText = "Epson FX and compatibles"})
      .writeTo(at("LIB.LBR"));
  // Compared as string views, because == on the two const char* names would compare addresses.
  const bool firstDialect =
      std::string_view(GetParam().name) == std::string_view(kDialects[0].name);
  for (const KeyCase& keyCase : keyCases()) {
    // Parsed here just for its two flags; answer() parses the notation again to send it.
    const ParsedKeys parsed = parseKeys(keyCase.keys, GetParam());
    // Keys that all families send alike are tried once.
    if (!parsed.available || (!parsed.usesDialect && !firstDialect)) continue;
    SCOPED_TRACE(keyCase.name);
    // Without this, a run that wrote nothing could pass on the listing of the case before.
    fs::remove(at("OUT.LST"));
    PtyDriver pty(dir());
    ASSERT_TRUE(answer(pty, 0, keyCase.keys, GetParam()));
    ASSERT_TRUE(answer(pty, 1, "lib"));
    ASSERT_TRUE(answer(pty, 2, "out"));
    // The last four questions get Enter alone, so no further output file is asked for.
    for (std::size_t question = 3; question < 7; ++question) {
      ASSERT_TRUE(answer(pty, question, ""));
    }
    ASSERT_EQ(pty.waitForExit(), 0) << pty.screenModel().text();
    // The library and the listing alone: the edited directory name is printed, not created.
    EXPECT_EQ(tree(), (std::vector<std::string>{"LIB.LBR", "OUT.LST"}));
    EXPECT_EQ(fileBytes(at("OUT.LST")),
              "  1  drivers in the library LIB.LBR\r\n  1 " +
                  keyCase.targetDir +
                  " EPSON    Epson FX-80      Epson FX and compatibles\r\n"
                  "\r\n");
    EXPECT_EQ(pty.screenModel().bells() > 0, keyCase.bell);
    expectGivenBack(pty);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalKeys, ::testing::ValuesIn(kDialects),
                         rowName<Dialect>);

}  // namespace
}  // namespace drvlib::testkit
