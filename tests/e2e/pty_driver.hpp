// Runs the built drvlib at a pseudo-terminal, the way a user at a terminal
// runs it: the pty's slave end is the controlling terminal and, unless a
// pipe is asked for, standard input and standard output. The test types key
// bytes into the master end, reads what reached the screen, waits for text
// with a timeout, reads the terminal's settings before and after the run,
// and collects the exit status.
//
// Standard error is always a pipe of its own: drvlib never writes there, and
// a test can check that it stayed empty.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace drvlib::testkit {

// Long enough for a loaded machine; a wait only lasts this long when the
// awaited text or state never comes.
inline constexpr std::chrono::milliseconds kPtyTimeout{20'000};

// The settings of a terminal that a run must give back as it found them.
struct TerminalSettings {
  tcflag_t inputFlags = 0;
  tcflag_t outputFlags = 0;
  tcflag_t localFlags = 0;
  tcflag_t controlFlags = 0;
  std::array<cc_t, NCCS> controlChars{};

  static TerminalSettings of(const termios& mode);
  friend bool operator==(const TerminalSettings&,
                         const TerminalSettings&) = default;
};
void PrintTo(const TerminalSettings& settings, std::ostream* out);

// Rebuilds the rows that the bytes sent to a terminal leave on the screen:
// printable bytes, CR, LF, BS, Tab, and the CSI sequences for cursor moves
// and erasing (A, B, C, D, J, K); other sequences are passed over. Writing
// into the last column leaves the cursor waiting to wrap, as a VT100 does.
// Rows are never scrolled away: row 0 is the first row written.
class ScreenModel {
 public:
  explicit ScreenModel(std::size_t width) : width_(width) {}

  void feed(std::string_view bytes);

  std::size_t rowCount() const { return rows_.size(); }
  // The row without its trailing blanks; an empty string past the last row.
  std::string row(std::size_t index) const;
  std::size_t cursorRow() const { return row_; }
  std::size_t cursorColumn() const { return column_; }
  // The row index of the last row whose text begins with `prefix`.
  std::optional<std::size_t> lastRowStartingWith(std::string_view prefix) const;
  std::size_t bells() const { return bells_; }
  // Every row, one per line, for failure messages.
  std::string text() const;

 private:
  void put(char c);
  void control(unsigned char byte);
  void finishSequence(char final);
  std::string& currentRow();

  std::size_t width_;
  std::vector<std::string> rows_{std::string()};
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  bool pendingWrap_ = false;
  std::size_t bells_ = 0;
  enum class State { kGround, kEscape, kCsi } state_ = State::kGround;
  std::string parameters_;
};

struct PtyOptions {
  bool inputPipe = false;   // standard input a pipe, fed by sendInput
  bool outputPipe = false;  // standard output a pipe, read into output()
  unsigned short columns = 80;
  unsigned short rows = 24;
  // The command-line arguments after the program's name; none for the
  // dialogue.
  std::vector<std::string> arguments{};
  // Another program in place of drvlib (an interactive shell), started with
  // exactly this environment; standard error then goes to the terminal too.
  std::string program{};
  std::vector<std::string> environment{};
};

// Bytes with the control characters made visible, for failure messages.
std::string visible(std::string_view bytes);

class PtyDriver {
 public:
  // Starts drvlib in `directory` at once; the settings of the terminal are
  // read before the program runs.
  explicit PtyDriver(const std::filesystem::path& directory,
                     PtyOptions options = {});
  ~PtyDriver();
  PtyDriver(const PtyDriver&) = delete;
  PtyDriver& operator=(const PtyDriver&) = delete;

  pid_t pid() const { return pid_; }

  // Key bytes, as the terminal sends them when keys are pressed.
  void sendKeys(std::string_view bytes);
  // Bytes for a redirected standard input, and its end.
  void sendInput(std::string_view bytes);
  void closeInput();
  void signal(int signalNumber);

  // What reached the screen (the pty) so far, as bytes and as rows.
  const std::string& screen() const { return screen_; }
  const ScreenModel& screenModel() const { return model_; }
  // What reached standard output so far: the pipe's bytes when it is one,
  // otherwise the screen's.
  const std::string& output() const;
  const std::string& errorOutput() const { return error_; }

  // Waits for the next appearance of `text` after the end of the text last
  // waited for in the same place: the screen, or standard output (which is
  // the screen unless it is a pipe).
  ::testing::AssertionResult waitForScreen(
      std::string_view text, std::chrono::milliseconds timeout = kPtyTimeout);
  ::testing::AssertionResult waitForOutput(
      std::string_view text, std::chrono::milliseconds timeout = kPtyTimeout);

  // Reads what the program writes while waiting for `condition`, which is
  // asked again every few milliseconds.
  bool waitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = kPtyTimeout);
  // Keeps reading what the program writes for this long.
  void pumpFor(std::chrono::milliseconds duration);

  bool running();
  // The exit code, or 128 + the signal number; nothing on timeout. What the
  // program wrote before it ended is read in full first.
  std::optional<int> waitForExit(
      std::chrono::milliseconds timeout = kPtyTimeout);

  TerminalSettings settingsBefore() const { return before_; }
  TerminalSettings settingsNow() const;
  // The settings drvlib uses for reading keys: no canonical input.
  bool keyMode() const;
  // Bytes typed that the program has not read yet. The terminal hands the
  // bytes sent on a moment later, so 0 right after sendKeys proves nothing.
  std::size_t unreadKeys() const;

 private:
  void release();
  bool pump(int timeoutMs);
  bool readInto(int& fd, std::string& into);
  void writeAll(int fd, std::string_view bytes);
  ::testing::AssertionResult waitForText(const std::string& stream,
                                         std::size_t& seen,
                                         std::string_view text,
                                         std::chrono::milliseconds timeout,
                                         const char* where);

  PtyOptions options_;
  pid_t pid_ = -1;
  std::optional<int> exitStatus_;
  int master_ = -1;
  int slave_ = -1;  // held open so the settings stay readable after the run
  int inputWrite_ = -1;
  int outputRead_ = -1;
  int errorRead_ = -1;
  TerminalSettings before_;
  std::string screen_;
  std::string output_;
  std::string error_;
  std::size_t screenSeen_ = 0;
  std::size_t outputSeen_ = 0;
  ScreenModel model_;
};

}  // namespace drvlib::testkit
