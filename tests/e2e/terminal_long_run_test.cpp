// A long run at a terminal: the pause key halts it between entries, the
// break key and a termination signal end it with every line written before
// kept whole, and the terminal is given back as it was found.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "e2e/pty_driver.hpp"
#include "e2e/terminal_fixture.hpp"
#include "support/library_builder.hpp"
#include "support/rows.hpp"
#include "support/run_drvlib.hpp"

namespace drvlib::testkit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testkit::numberField;
using testkit::rowName;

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
