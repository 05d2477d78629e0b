// The whole program at a terminal: the keys of the answer line in the
// escape-sequence forms of several terminal families, the break key and the
// key prompt, the pause key during a long run, a termination signal, and the
// terminal's settings, which every run must give back as it found them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_driver.hpp"
#include "run/dialogue.hpp"
#include "support/library_builder.hpp"
#include "support/rows.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using run::kQuestions;
using testkit::numberField;
using testkit::rowName;

constexpr std::string_view kKeyPrompt = "Hit any key to return to system";

std::string trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// --- Keys
// ---------------------------------------------------------------------

// The bytes each editing key sends in one terminal family. An empty form is
// a key the family does not send.
struct Dialect {
  const char* name;
  std::string_view home, end, left, right, insert, del, ctrlEnd, f1, up;
};
void PrintTo(const Dialect& dialect, std::ostream* out) {
  *out << dialect.name;
}

const Dialect kDialects[] = {
    {"XtermCsi", "\033[H", "\033[F", "\033[D", "\033[C", "\033[2~", "\033[3~",
     "\033[1;5F", "\033OP", "\033[A"},
    // Application cursor mode: the cursor keys and Home / End as SS3.
    {"XtermSs3", "\033OH", "\033OF", "\033OD", "\033OC", "\033[2~", "\033[3~",
     "\033[1;5F", "\033OP", "\033OA"},
    {"Vt220", "\033[1~", "\033[4~", "\033[D", "\033[C", "\033[2~", "\033[3~",
     "\033[4;5~", "\033[11~", "\033[A"},
    // The Linux console sends no Ctrl+End of its own, and F1 as ESC [ [ A.
    {"LinuxConsole", "\033[1~", "\033[4~", "\033[D", "\033[C", "\033[2~",
     "\033[3~", "", "\033[[A", "\033[A"},
    {"Rxvt", "\033[7~", "\033[8~", "\033[D", "\033[C", "\033[2~", "\033[3~",
     "\033[8^", "\033[11~", "\033[A"},
};

// Keys are written as text with named keys in braces: "ab{Left}{Del}".
struct KeyChunk {
  std::string bytes;
  bool loneEscape = false;  // the Esc key: the bytes after it must wait
};

struct ParsedKeys {
  std::vector<KeyChunk> chunks;
  bool usesDialect = false;  // a key whose bytes differ between families
  bool available = true;     // every key exists in the family
};

ParsedKeys parseKeys(std::string_view notation, const Dialect& dialect) {
  ParsedKeys parsed;
  parsed.chunks.emplace_back();
  auto dialectKey = [&](std::string_view bytes) {
    parsed.usesDialect = true;
    if (bytes.empty()) parsed.available = false;
    parsed.chunks.back().bytes += bytes;
  };
  for (std::size_t i = 0; i < notation.size(); ++i) {
    if (notation[i] != '{') {
      parsed.chunks.back().bytes += notation[i];
      continue;
    }
    const std::size_t close = notation.find('}', i);
    const std::string_view name = notation.substr(i + 1, close - i - 1);
    i = close;
    if (name == "Home")
      dialectKey(dialect.home);
    else if (name == "End")
      dialectKey(dialect.end);
    else if (name == "Left")
      dialectKey(dialect.left);
    else if (name == "Right")
      dialectKey(dialect.right);
    else if (name == "Ins")
      dialectKey(dialect.insert);
    else if (name == "Del")
      dialectKey(dialect.del);
    else if (name == "CtrlEnd")
      dialectKey(dialect.ctrlEnd);
    else if (name == "F1")
      dialectKey(dialect.f1);
    else if (name == "Up")
      dialectKey(dialect.up);
    else if (name == "Tab")
      parsed.chunks.back().bytes += '\t';
    else if (name == "BS")
      parsed.chunks.back().bytes += '\x7f';
    else if (name == "CtrlH")
      parsed.chunks.back().bytes += '\b';
    else if (name == "CtrlC")
      parsed.chunks.back().bytes += '\x03';
    else if (name == "Esc") {
      parsed.chunks.back().bytes += '\033';
      parsed.chunks.back().loneEscape = true;
      parsed.chunks.emplace_back();
    } else {
      throw std::invalid_argument("unknown key " + std::string(name));
    }
  }
  return parsed;
}

// --- Driving the dialogue
// -----------------------------------------------------

class TerminalTest : public DrvlibTest {
 protected:
  // Types the keys of one answer: waits for the question and for the
  // terminal to be set for reading keys, then sends them, and Enter.
  ::testing::AssertionResult answer(PtyDriver& pty, std::size_t question,
                                    std::string_view keys,
                                    const Dialect& dialect = kDialects[0],
                                    bool enter = true,
                                    bool questionOnScreen = true) {
    if (auto shown = pty.waitForOutput(kQuestions[question]); !shown) {
      return shown;
    }
    if (!pty.waitUntil([&] { return pty.keyMode(); })) {
      return ::testing::AssertionFailure()
             << "question " << question + 1 << " never read keys";
    }
    // Raw, but the screen keeps its line ends: Ctrl+C, Ctrl+S and CR reach
    // the line editing as bytes.
    const TerminalSettings now = pty.settingsNow();
    if ((now.localFlags & (ECHO | ICANON | ISIG)) != 0 ||
        (now.inputFlags & (IXON | ICRNL)) != 0 ||
        (now.outputFlags & OPOST) == 0) {
      std::ostringstream shown;
      PrintTo(now, &shown);
      return ::testing::AssertionFailure()
             << "question " << question + 1
             << " is read in the wrong mode: " << shown.str();
    }
    const std::string row =
        questionOnScreen ? trimmed(kQuestions[question]) : std::string();
    for (const KeyChunk& chunk : parseKeys(keys, dialect).chunks) {
      const std::size_t sentAt = pty.screen().size();
      pty.sendKeys(chunk.bytes);
      // A lone ESC is the Esc key only when nothing follows it for a while;
      // the next keys go once the line has been erased. The row alone could
      // show the question by itself before the echo of the keys typed
      // before Esc has arrived, so the erase sequence is awaited too.
      if (chunk.loneEscape && !pty.waitUntil([&] {
            const ScreenModel& screen = pty.screenModel();
            const std::string_view after =
                std::string_view(pty.screen()).substr(sentAt);
            return (after.find("\033[J") != std::string_view::npos ||
                    after.find("\033[K") != std::string_view::npos) &&
                   screen.row(screen.cursorRow()) == row;
          })) {
        return ::testing::AssertionFailure() << "Esc did not erase the line:\n"
                                             << pty.screenModel().text();
      }
    }
    if (enter) pty.sendKeys("\r");
    return ::testing::AssertionSuccess();
  }

  ::testing::AssertionResult answerAll(PtyDriver& pty,
                                       const std::vector<std::string>& keys,
                                       bool questionsOnScreen = true) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      auto typed =
          answer(pty, i, keys[i], kDialects[0], true, questionsOnScreen);
      if (!typed) return typed;
    }
    return ::testing::AssertionSuccess();
  }

  // Presses a key until the program ends: the key prompt forgets what was
  // typed before it waits, so one key sent too early would be lost.
  std::optional<int> pressKeyUntilExit(
      PtyDriver& pty, const std::function<void()>& meanwhile = [] {}) {
    const auto deadline = Clock::now() + kPtyTimeout;
    while (Clock::now() < deadline) {
      pty.sendKeys("k");
      const auto next = Clock::now() + 300ms;
      pty.waitUntil([&] {
        meanwhile();
        return !pty.running() || Clock::now() >= next;
      });
      if (!pty.running()) return pty.waitForExit();
    }
    return std::nullopt;
  }

  static void expectGivenBack(const PtyDriver& pty) {
    EXPECT_EQ(pty.settingsNow(), pty.settingsBefore())
        << "the terminal's settings differ after the run";
    EXPECT_EQ(pty.errorOutput(), "");
  }
};

// --- The line editing
// ---------------------------------------------------------

// The answer to question 1 shows whole, as typed, in the listing line.
struct KeyCase {
  const char* name;
  std::string keys;
  std::string targetDir;
  bool bell = false;
};

const std::vector<KeyCase>& keyCases() {
  const std::string full(255, 'a');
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
  const bool firstDialect =
      std::string_view(GetParam().name) == std::string_view(kDialects[0].name);
  for (const KeyCase& keyCase : keyCases()) {
    const ParsedKeys parsed = parseKeys(keyCase.keys, GetParam());
    // Keys that all families send alike are tried once.
    if (!parsed.available || (!parsed.usesDialect && !firstDialect)) continue;
    SCOPED_TRACE(keyCase.name);
    fs::remove(at("OUT.LST"));
    PtyDriver pty(dir());
    ASSERT_TRUE(answer(pty, 0, keyCase.keys, GetParam()));
    ASSERT_TRUE(answer(pty, 1, "lib"));
    ASSERT_TRUE(answer(pty, 2, "out"));
    for (std::size_t question = 3; question < 7; ++question) {
      ASSERT_TRUE(answer(pty, question, ""));
    }
    ASSERT_EQ(pty.waitForExit(), 0) << pty.screenModel().text();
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

// --- A crash
// --------------------------------------------------------------------

// Even a crash in the middle of an answer, with the terminal in raw mode,
// gives the terminal back before the process dies.
TEST_F(TerminalTest, ACrashGivesTheTerminalBack) {
  PtyDriver pty(dir());
  ASSERT_TRUE(answerAll(pty, {"r200"}));
  ASSERT_TRUE(pty.waitUntil([&] { return pty.keyMode(); }));
  pty.signal(SIGSEGV);
  EXPECT_EQ(pty.waitForExit(), 128 + SIGSEGV);
  expectGivenBack(pty);
}

// --- A break while an answer is typed ---------------------------------------

struct BreakRow {
  const char* name;
  int signalNumber;  // 0: Ctrl+C typed into the line
  bool keyPrompt;
};
void PrintTo(const BreakRow& row, std::ostream* out) { *out << row.name; }

class TerminalBreak : public TerminalTest,
                      public ::testing::WithParamInterface<BreakRow> {};

TEST_P(TerminalBreak, AtQuestion4WithTheCursorInsideTheText) {
  const BreakRow& row = GetParam();
  PtyDriver pty(dir());
  ASSERT_TRUE(answerAll(pty, {"r200", "lib", "out"}));
  if (row.signalNumber == 0) {
    ASSERT_TRUE(answer(pty, 3, "yes{Left}{Left}{CtrlC}", kDialects[0], false));
  } else {
    ASSERT_TRUE(answer(pty, 3, "yes{Left}{Left}", kDialects[0], false));
    // The signal goes once the screen shows every key applied: the text,
    // and the cursor two columns back from its end.
    ASSERT_TRUE(pty.waitUntil([&] {
      const ScreenModel& screen = pty.screenModel();
      return screen.row(screen.cursorRow()) ==
                 std::string(kQuestions[3]) + "yes" &&
             screen.cursorColumn() == run::kQuestionLength + 1;
    })) << pty.screenModel().text();
    pty.signal(row.signalNumber);
  }
  ASSERT_TRUE(pty.waitForScreen("*Break*"));

  // "*Break*" follows the whole text ("yes" intact), then the key prompt on
  // a row of its own when it is due.
  const ScreenModel& screen = pty.screenModel();
  const std::optional<std::size_t> question =
      screen.lastRowStartingWith(kQuestions[3]);
  ASSERT_TRUE(question) << screen.text();
  if (row.keyPrompt) {
    ASSERT_TRUE(pty.waitForScreen(kKeyPrompt));
    EXPECT_EQ(screen.row(*question + 1), kKeyPrompt) << screen.text();
    pty.pumpFor(1000ms);
    EXPECT_TRUE(pty.running()) << "the key prompt did not wait for a key";
    EXPECT_EQ(pressKeyUntilExit(pty), 130);
    EXPECT_EQ(screen.cursorRow(), *question + 2) << "no line end after the key";
    EXPECT_EQ(screen.cursorColumn(), 0U);
  } else {
    EXPECT_EQ(pty.waitForExit(), 130);
    EXPECT_EQ(pty.screen().find(kKeyPrompt), std::string::npos);
  }
  EXPECT_EQ(screen.row(*question), std::string(kQuestions[3]) + "yes*Break*")
      << screen.text();
  EXPECT_TRUE(tree().empty()) << "a break in the dialogue leaves no file";
  expectGivenBack(pty);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalBreak,
    ::testing::Values(BreakRow{"CtrlCTyped", 0, true},
                      BreakRow{"InterruptSignal", SIGINT, true},
                      // A process told to terminate never waits for a key.
                      BreakRow{"TerminateSignal", SIGTERM, false}),
    rowName<BreakRow>);

// --- A failure report and the key prompt
// --------------------------------------

enum class PromptEnd { kKey, kTerminate, kNoPrompt };

struct PromptRow {
  const char* name;
  bool outputPipe;
  PromptEnd end;
};
void PrintTo(const PromptRow& row, std::ostream* out) { *out << row.name; }

class TerminalPrompt : public TerminalTest,
                       public ::testing::WithParamInterface<PromptRow> {};

TEST_P(TerminalPrompt, MissingTargetDirWithDriverFiles) {
  const PromptRow& row = GetParam();
  LibraryBuilder().entry({.name = "EPSON"}).writeTo(at("LIB.LBR"));
  PtyDriver pty(dir(), {.outputPipe = row.outputPipe});
  const std::vector<std::string> answers = {"nosuch", "lib", "", "y",
                                            "",       "",    ""};
  ASSERT_TRUE(answerAll(pty, answers, !row.outputPipe));
  constexpr std::string_view kCountLine = "  1  drivers in the library LIB.LBR";
  const std::string reportStart =
      "Path not found in line No line number in module QZ       at address ";
  const ScreenModel& screen = pty.screenModel();

  if (row.end == PromptEnd::kNoPrompt) {
    // Nothing waits: the program ends without a key.
    ASSERT_EQ(pty.waitForExit(), 1) << screen.text();
    EXPECT_EQ(maskLocations(pty.output()),
              transcript(answers) + reportLine("Path not found"));
    EXPECT_TRUE(screen.lastRowStartingWith(kCountLine)) << screen.text();
    EXPECT_EQ(pty.screen().find(kKeyPrompt), std::string::npos);
  } else {
    ASSERT_TRUE(pty.waitForScreen(kKeyPrompt));
    const std::optional<std::size_t> count =
        screen.lastRowStartingWith(kCountLine);
    ASSERT_TRUE(count) << screen.text();
    EXPECT_EQ(screen.row(*count), kCountLine);
    EXPECT_EQ(screen.row(*count + 1), "");
    const std::string report = screen.row(*count + 2);
    EXPECT_EQ(report.substr(0, reportStart.size()), reportStart);
    EXPECT_EQ(report.size(), reportStart.size() + 9) << report;
    EXPECT_EQ(screen.row(*count + 3), "");
    EXPECT_EQ(screen.row(*count + 4), kKeyPrompt) << screen.text();

    pty.pumpFor(1000ms);
    ASSERT_TRUE(pty.running()) << "the key prompt did not wait for a key";
    if (row.end == PromptEnd::kKey) {
      EXPECT_EQ(pressKeyUntilExit(pty), 1);
      EXPECT_EQ(screen.cursorRow(), *count + 5) << "no line end after the key";
    } else {
      // A process told to terminate stops waiting at once.
      pty.signal(SIGTERM);
      EXPECT_EQ(pty.waitForExit(5000ms), 1);
    }
  }
  EXPECT_EQ(tree(), std::vector<std::string>{"LIB.LBR"});
  expectGivenBack(pty);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalPrompt,
    ::testing::Values(
        PromptRow{"KeyEndsTheWait", false, PromptEnd::kKey},
        PromptRow{"TerminateEndsTheWait", false, PromptEnd::kTerminate},
        PromptRow{"OutputPipedNoPrompt", true, PromptEnd::kNoPrompt}),
    rowName<PromptRow>);

// --- Pause, break and termination during a long run
// ---------------------------

// A library of the largest count, every entry alike but for its number.
constexpr int kLongCount = 32767;

std::string longName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "E%05d", number);
  return name;
}

std::string listingLine(int n) {
  return numberField(n) + " r2xx " + longName(n) +
         "   short text       long text\r\n";
}
std::string commaLine(int n) {
  return "\"" + std::to_string(n) + "\",\"r2xx\",\"" + longName(n) +
         "\",\"short text\",\"long text\"\r\n";
}
std::string debugLine(int n) {
  return numberField(n) + " r2xx " + longName(n) +
         "   0 40 0 short text       long text\r\n";
}

// How many entries' lines `text` holds after `head`, when it holds exactly
// those and nothing else (no line cut in two); nothing otherwise.
std::optional<int> wholeLines(std::string_view text, std::string_view head,
                              std::string (*lineFor)(int)) {
  if (text.substr(0, head.size()) != head) return std::nullopt;
  text.remove_prefix(head.size());
  int lines = 0;
  while (!text.empty()) {
    const std::string line = lineFor(lines + 1);
    if (text.substr(0, line.size()) != line) return std::nullopt;
    text.remove_prefix(line.size());
    ++lines;
  }
  return lines;
}

// The listing goes into a FIFO that the test reads: the run cannot get far
// ahead of the reading, so the keys surely arrive in the middle of it, and
// every byte of the listing shows when it is written.
class TerminalLongRun : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    LibraryBuilder library;
    for (int n = 1; n <= kLongCount; ++n) {
      library.entry({.name = longName(n),
                     .shortText = "short text",
                     .longText = "long text"});
    }
    library.writeTo(at("LIB.LBR"));
    ASSERT_EQ(::mkfifo(at("OUT.LST").c_str(), 0600), 0);
    fifo_ = ::open(at("OUT.LST").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo_, 0);
  }
  void TearDown() override {
    if (fifo_ >= 0) ::close(fifo_);
    TerminalTest::TearDown();
  }

  void drain() {
    char block[65536];
    ssize_t n;
    while ((n = ::read(fifo_, block, sizeof block)) > 0) {
      listing_.append(block, static_cast<std::size_t>(n));
    }
  }
  std::uintmax_t fileSize(const char* name) const {
    std::error_code error;
    return fs::file_size(at(name), error);
  }

  // Answers (typed, or through the pipe), waits for the first bytes in the
  // FIFO, then sends `key` and sees the keyboard watcher take it.
  void startThenPress(PtyDriver& pty, bool inputPipe, std::string_view key) {
    const std::vector<std::string> answers = {"", "lib", "out", "",
                                              "", "y",   "y"};
    if (inputPipe) {
      pty.sendInput(answerLines(answers));
    } else {
      ASSERT_TRUE(answerAll(pty, answers));
    }
    // The first bytes in the FIFO: the entries are being visited.
    ASSERT_TRUE(pty.waitUntil([&] {
      int queued = 0;
      return ::ioctl(fifo_, FIONREAD, &queued) == 0 && queued > 0;
    })) << pty.screenModel().text();
    pty.sendKeys(key);
    // The terminal hands typed bytes on a moment later, so an empty input
    // queue right after sending proves nothing. The run cannot go on while
    // the FIFO is not read: give the key time to arrive, then see it taken.
    pty.pumpFor(100ms);
    ASSERT_TRUE(pty.waitUntil([&] { return pty.unreadKeys() == 0; }))
        << "the keyboard watcher never took the key";
  }

  // Stopped in the middle, with every line written before it kept whole:
  // the lines still buffered were written out.
  void expectCutShortWhole() {
    const std::string countLine =
        numberField(kLongCount) + "  drivers in the library LIB.LBR\r\n";
    const std::string comma = fileBytes(at("OUT.DTA")).value_or("");
    const std::string debug = fileBytes(at("OUT.DBG")).value_or("");
    const std::optional<int> entries =
        wholeLines(listing_, countLine, listingLine);
    ASSERT_TRUE(entries) << "the listing ends in a cut line";
    EXPECT_GT(*entries, 0);
    EXPECT_LT(*entries, kLongCount);
    const std::optional<int> commaEntries = wholeLines(comma, "", commaLine);
    ASSERT_TRUE(commaEntries) << "the comma-delimited listing is cut";
    EXPECT_GE(*commaEntries, *entries - 1);
    EXPECT_LE(*commaEntries, *entries);
    const std::optional<int> debugEntries = wholeLines(debug, "", debugLine);
    ASSERT_TRUE(debugEntries) << "the debug listing is cut";
    EXPECT_GE(*debugEntries, *commaEntries - 1);
    EXPECT_LE(*debugEntries, *commaEntries);
  }

  int fifo_ = -1;
  std::string listing_;
};

// Ctrl+S halts the run before its next step; what ends the halt decides how
// the run goes on.
enum class PauseEnd { kKey, kCtrlC, kTerminate };

struct PauseRow {
  const char* name;
  bool inputPipe;
  PauseEnd end;
  int status;
};
void PrintTo(const PauseRow& row, std::ostream* out) { *out << row.name; }

class TerminalPause : public TerminalLongRun,
                      public ::testing::WithParamInterface<PauseRow> {};

TEST_P(TerminalPause, HaltsDuringTheEntries) {
  const PauseRow& row = GetParam();
  PtyDriver pty(dir(), {.inputPipe = row.inputPipe});
  startThenPress(pty, row.inputPipe, "\x13");

  // Read until nothing more comes: the step under way is finished, then the
  // run halts.
  std::size_t lastSize = 0;
  auto lastGrowth = Clock::now();
  ASSERT_TRUE(pty.waitUntil([&] {
    drain();
    if (listing_.size() != lastSize) {
      lastSize = listing_.size();
      lastGrowth = Clock::now();
    }
    return Clock::now() - lastGrowth >= 300ms;
  }));
  const auto commaSize = fileSize("OUT.DTA");
  const auto debugSize = fileSize("OUT.DBG");
  const auto until = Clock::now() + 1000ms;
  pty.waitUntil([&] {
    drain();
    return Clock::now() >= until;
  });
  ASSERT_TRUE(pty.running()) << "the run did not halt";
  EXPECT_EQ(listing_.size(), lastSize) << "the listing grew while paused";
  EXPECT_EQ(fileSize("OUT.DTA"), commaSize);
  EXPECT_EQ(fileSize("OUT.DBG"), debugSize);
  EXPECT_EQ(listing_.find(listingLine(kLongCount)), std::string::npos);
  switch (row.end) {
    case PauseEnd::kKey:
      pty.sendKeys("x");
      break;
    case PauseEnd::kCtrlC:
      pty.sendKeys("\x03");
      break;
    case PauseEnd::kTerminate:
      pty.signal(SIGTERM);
      break;
  }
  ASSERT_TRUE(pty.waitUntil([&] {
    drain();
    return !pty.running();
  })) << "the run did not go on";
  const std::optional<int> status = pty.waitForExit();
  drain();
  EXPECT_EQ(status, row.status);

  if (row.status == 0) {
    // The whole listing, the closing empty line included.
    const std::string countLine =
        numberField(kLongCount) + "  drivers in the library LIB.LBR\r\n";
    ASSERT_GE(listing_.size(), 2U);
    ASSERT_EQ(listing_.substr(listing_.size() - 2), "\r\n");
    EXPECT_EQ(
        wholeLines(std::string_view(listing_).substr(0, listing_.size() - 2),
                   countLine, listingLine),
        kLongCount);
    EXPECT_EQ(wholeLines(fileBytes(at("OUT.DTA")).value_or(""), "", commaLine),
              kLongCount);
    EXPECT_EQ(wholeLines(fileBytes(at("OUT.DBG")).value_or(""), "", debugLine),
              kLongCount);
    EXPECT_EQ(pty.screen().find("*Break*"), std::string::npos);
  } else {
    expectCutShortWhole();
    EXPECT_NE(pty.screen().find("*Break*"), std::string::npos);
  }
  // Only a break asks for a key, and none of these ends in one.
  EXPECT_EQ(pty.screen().find(kKeyPrompt), std::string::npos);
  expectGivenBack(pty);
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, TerminalPause,
    ::testing::Values(
        PauseRow{"CtrlSHaltsAKeyGoesOn", false, PauseEnd::kKey, 0},
        PauseRow{"CtrlCEndsAPauseAndGoesOn", false, PauseEnd::kCtrlC, 0},
        PauseRow{"CtrlSHaltsWithAnswersPiped", true, PauseEnd::kKey, 0},
        PauseRow{"TerminateWhileHalted", false, PauseEnd::kTerminate, 130}),
    rowName<PauseRow>);

// Ctrl+C breaks the run in the middle of the entries, every line written
// before it kept whole, and the key prompt waits.
TEST_F(TerminalLongRun, CtrlCBreaksTheRun) {
  PtyDriver pty(dir());
  startThenPress(pty, false, "\x03");
  ASSERT_TRUE(pty.waitUntil([&] {
    drain();
    return pty.screen().find(kKeyPrompt) != std::string::npos;
  })) << pty.screenModel().text();
  ASSERT_TRUE(pressKeyUntilExit(pty, [&] { drain(); }));
  const std::optional<int> status = pty.waitForExit();
  drain();
  EXPECT_EQ(status, 130);
  expectCutShortWhole();
  EXPECT_NE(pty.screen().find("*Break*"), std::string::npos);
  expectGivenBack(pty);
}

}  // namespace
}  // namespace drvlib::testkit
