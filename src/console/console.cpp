/*
 * Reads answers from an input descriptor and sends the dialogue's text to the screen or to
 * standard output. The constructor settles once whether each descriptor is a terminal, and that
 * choice steers where questions, echo and finished lines go. readAnswerLine takes bytes from
 * readInputByte, turns them into keys and feeds a line editor until Enter, a break or the end of
 * input. Unread bytes and the last carriage return are kept between calls, so several answers can
 * come out of one block.
 */
#include "console/console.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "console/line_editor.hpp"
#include "failure/break_check.hpp"
#include "failure/failure.hpp"

namespace drvlib::console {

namespace {

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // Only an interrupted write is retried; any other error silently drops the rest.
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// One byte of redirected input acts as the key that types it.
Key keyForInputByte(unsigned char byte) {
  // LF (10) falls to the default here, because its meaning depends on the byte before it;
  // readAnswerLine decides that.
  switch (byte) {
    case 3: return {KeyKind::kBreak, byte};
    case 8: return {KeyKind::kBackspace, byte};
    case 9: return {KeyKind::kTab, byte};
    case 13: return {KeyKind::kEnter, byte};
    case 27: return {KeyKind::kEscape, byte};
    default: return {KeyKind::kCharacter, byte};
  }
}

}  // namespace

Console::Console(int inputFd, int outputFd)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      stdinRedirected_(::isatty(inputFd) == 0),
      stdoutRedirected_(::isatty(outputFd) == 0) {
  // O_NOCTTY keeps the open from giving the process a controlling terminal. On failure the
  // descriptor stays negative, which the destructor checks for.
  terminalFd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

Console::~Console() {
  if (terminalFd_ >= 0) ::close(terminalFd_);
}

unsigned Console::screenWidth() const {
  winsize size{};
  // A terminal may report zero columns, which counts as unknown and gives 80.
  if (::ioctl(screenFd(), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return 80;
}

void Console::writeScreen(std::string_view bytes) {
  writeAll(screenFd(), bytes);
}

void Console::writeOutput(std::string_view bytes) { writeAll(outputFd_, bytes); }

void Console::writeQuestionText(std::string_view text) {
  writeAll(stdoutRedirected_ ? outputFd_ : screenFd(), text);
}

bool Console::readInputByte(unsigned char& byte) {
  while (inputNext_ >= inputBuffer_.size()) {
    if (inputEnded_) return false;
    checkBreak();
    pollfd waitFor{inputFd_, POLLIN, 0};
    // Waiting in slices of 50 ms lets checkBreak run regularly even when no input arrives.
    const int ready = ::poll(&waitFor, 1, 50);
    if (ready < 0 && errno != EINTR) {
      inputEnded_ = true;
      return false;
    }
    if (ready <= 0) continue;
    char block[4096];
    const ssize_t n = ::read(inputFd_, block, sizeof block);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      inputEnded_ = true;
      return false;
    }
    if (n == 0) {
      // The end is remembered, so later calls return false without reading again.
      inputEnded_ = true;
      return false;
    }
    inputBuffer_.assign(block, static_cast<std::size_t>(n));
    inputNext_ = 0;
  }
  byte = static_cast<unsigned char>(inputBuffer_[inputNext_++]);
  return true;
}

std::string Console::readAnswerLine(std::size_t startColumn) {
  LineEditor editor(startColumn, screenWidth());
  // Redirected input shows on the screen as if typed, unless standard output
  // is redirected too.
  const bool echo = !stdoutRedirected_;
  for (;;) {
    // Needed besides the check in readInputByte, which is skipped while buffered bytes remain.
    checkBreak();
    unsigned char byte = 0;
    if (!readInputByte(byte)) {
      // Text without a closing line end also finishes here and is not returned as an answer.
      raiseFailure(FailureCode::kInputPastEndOfFile, Step::kReadAnswer);
    }
    // For CR LF, the CR ends this answer and the LF is skipped by the next call. That LF clears
    // the flag, so a second LF gives an empty answer.
    const bool afterCarriageReturn = lastWasCarriageReturn_;
    lastWasCarriageReturn_ = byte == 13;
    Key key = keyForInputByte(byte);
    if (byte == 10) {
      // A LF ends the answer too, unless it completes a CR LF line end:
      // answer files written on this host end their lines in LF alone.
      if (afterCarriageReturn) continue;
      key = {KeyKind::kEnter, 13};
    }
    const LineEditor::Effect effect = editor.feed(key);
    if (echo && !effect.screen.empty()) writeScreen(effect.screen);
    if (effect.bell) writeQuestionText("\a");
    if (effect.broken) throw BreakRun{};
    if (effect.finished) {
      // Nothing was echoed in this case, so the line is written whole, after editing.
      if (stdoutRedirected_) {
        writeOutput(editor.line());
        writeOutput("\r\n");
      } else {
        writeScreen("\r\n");
      }
      return editor.line();
    }
  }
}

void Console::start() {}

void Console::dialogueDone() {}

void Console::discardTypeAhead() {}

void Console::keyPrompt() {
  writeScreen("\r\nHit any key to return to system");
  writeScreen("\r\n");
}

void Console::restore() {}

}  // namespace drvlib::console
