// The dialogue typed at a pseudo-terminal: the bytes each editing key sends
// in several terminal families, keys written as text with named keys, and
// the fixture that answers the questions in key mode and checks that the
// terminal is given back as it was found.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_driver.hpp"
#include "run/dialogue.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {

inline constexpr std::string_view kKeyPrompt =
    "Hit any key to return to system";

inline std::string trimmed(std::string_view text) {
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
inline void PrintTo(const Dialect& dialect, std::ostream* out) {
  *out << dialect.name;
}

inline constexpr Dialect kDialects[] = {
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

ParsedKeys parseKeys(std::string_view notation, const Dialect& dialect);

// --- Driving the dialogue
// -----------------------------------------------------

class TerminalTest : public DrvlibTest {
 protected:
  using Clock = std::chrono::steady_clock;

  // Types the keys of one answer: waits for the question and for the
  // terminal to be set for reading keys, then sends them, and Enter.
  ::testing::AssertionResult answer(PtyDriver& pty, std::size_t question,
                                    std::string_view keys,
                                    const Dialect& dialect = kDialects[0],
                                    bool enter = true,
                                    bool questionOnScreen = true) {
    if (auto shown = pty.waitForOutput(run::kQuestions[question]); !shown) {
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
        questionOnScreen ? trimmed(run::kQuestions[question]) : std::string();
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
      const auto next = Clock::now() + std::chrono::milliseconds(300);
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

}  // namespace drvlib::testkit
