// The console of the run on Windows: the screen is CONOUT$ and the keyboard
// CONIN$, standard input and output count as the console when they are a
// character device that answers GetConsoleMode, keys arrive as key records,
// and everything for the screen is written as bytes.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <optional>

#include "console/console.hpp"
#include "console/input_record_windows.hpp"
#include "console/line_editor.hpp"
#include "failure/break_check.hpp"
#include "failure/failure.hpp"

namespace drvlib::console {

namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
         GetFileType(handle) == FILE_TYPE_CHAR &&
         GetConsoleMode(handle, &mode) != 0;
}

int openConsoleFile(const wchar_t* name) {
  const HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

// The keyboard (CONIN$), beside the screen that Console keeps; one console
// per process.
int keyboardFd = -1;

// The screen's output mode for the run: the line editing moves the cursor
// with escape sequences. Given back at the end with the other modes.
struct ScreenMode {
  HANDLE screen = INVALID_HANDLE_VALUE;
  DWORD original = 0;
  bool changed = false;

  void enterEditing(HANDLE handle) {
    if (changed || GetConsoleMode(handle, &original) == 0) return;
    screen = handle;
    const DWORD editing =
        original | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    changed = editing != original && SetConsoleMode(handle, editing) != 0;
  }
  void restore() {
    if (!changed) return;
    SetConsoleMode(screen, original);
    changed = false;
  }
};
ScreenMode screenMode;

// The LF of a CR LF that ended an answer belongs to that answer: it is taken
// at once when it is already there, so that the next reader of the input
// starts after the line. Nothing is waited for, and any other byte stays.
bool takeWaitingLineFeed(HANDLE input) {
  const DWORD type = GetFileType(input);
  char next = 0;
  DWORD got = 0;
  if (type == FILE_TYPE_PIPE) {
    DWORD available = 0;
    if (PeekNamedPipe(input, &next, 1, &got, &available, nullptr) == 0 ||
        got != 1 || next != '\n') {
      return false;
    }
    return ReadFile(input, &next, 1, &got, nullptr) != 0 && got == 1;
  } else if (type == FILE_TYPE_DISK) {
    if (ReadFile(input, &next, 1, &got, nullptr) == 0 || got != 1) {
      return false;
    }
    if (next == '\n') return true;
    LARGE_INTEGER back{};
    back.QuadPart = -1;
    SetFilePointerEx(input, back, nullptr, FILE_CURRENT);
  }
  return false;
}

}  // namespace

void writeWhole(int fd, std::string_view bytes) {
  const HANDLE handle = handleOf(fd);
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD size =
        static_cast<DWORD>(bytes.size() > 0x10000 ? 0x10000 : bytes.size());
    if (WriteFile(handle, bytes.data(), size, &written, nullptr) == 0) {
      // A write that the break courier cancelled is made again, as a write
      // that a signal interrupted is on POSIX, and one to a pipe whose
      // reader has not connected yet waits for it, as a blocked write
      // does; both until a break has waited too long for them: the screen
      // may never read again.
      const DWORD error = GetLastError();
      if (interruptedCallGivenUp()) return;
      if (error == ERROR_OPERATION_ABORTED) continue;
      if (error != ERROR_PIPE_LISTENING) return;
      Sleep(5);
      continue;
    }
    if (written == 0) {
      // A pipe in no-wait mode that is full takes nothing yet.
      if (interruptedCallGivenUp()) return;
      Sleep(5);
      continue;
    }
    bytes.remove_prefix(written);
  }
}

Console::Console(int inputFd, int outputFd)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      stdinRedirected_(!isConsole(handleOf(inputFd))),
      stdoutRedirected_(!isConsole(handleOf(outputFd))) {
  // A program started without a console has standard output for its screen
  // and no keyboard.
  terminal_ = OwnedFd(openConsoleFile(L"CONOUT$"));
  if (terminal_.valid()) {
    keyboardFd = openConsoleFile(L"CONIN$");
    if (keyboardFd >= 0 && terminalMode_.capture(keyboardFd)) {
      watcher_ = std::make_unique<KeyboardWatcher>(keyboardFd);
    }
  }
  if (!stdinRedirected_) inputMode_.capture(inputFd_);
  screenMode.enterEditing(handleOf(screenFd()));
}

Console::~Console() {
  restore();
  terminal_.reset();
  if (keyboardFd >= 0) _close(keyboardFd);
  keyboardFd = -1;
}

unsigned Console::screenWidth() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(handleOf(screenFd()), &info) != 0) {
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    if (width > 0) return static_cast<unsigned>(width);
  }
  return 80;
}

void Console::writeScreen(std::string_view bytes) {
  writeWhole(screenFd(), bytes);
}

void Console::writeOutput(std::string_view bytes) {
  writeWhole(outputFd_, bytes);
}

void Console::writeQuestionText(std::string_view text) {
  writeWhole(stdoutRedirected_ ? outputFd_ : screenFd(), text);
}

// Redirected input is read one byte at a time, so that nothing past the last
// answer the run needs is taken from a file or pipe that another reader
// goes on with. A pipe is only read once it holds a byte, so that a break
// is noticed while it is empty; where the host cannot tell what a pipe
// holds (Wine's pipes from a POSIX parent), the read waits for the byte.
bool Console::readInputByte(unsigned char& byte) {
  const HANDLE input = handleOf(inputFd_);
  static bool canPeek = true;
  const bool pipe = GetFileType(input) == FILE_TYPE_PIPE;
  while (!inputEnded_) {
    checkBreak();
    if (pipe && canPeek) {
      DWORD available = 0;
      if (PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) == 0) {
        if (GetLastError() != ERROR_NOT_SUPPORTED) {
          inputEnded_ = true;  // the writing end is closed
          break;
        }
        canPeek = false;
      } else if (available == 0) {
        Sleep(5);
        continue;
      }
    }
    DWORD got = 0;
    if (ReadFile(input, &byte, 1, &got, nullptr) == 0 || got == 0) {
      inputEnded_ = true;
      break;
    }
    return true;
  }
  return false;
}

void Console::takeLineFeedAfterCarriageReturn() {
  if (takeWaitingLineFeed(handleOf(inputFd_))) lastWasCarriageReturn_ = false;
}

// Nothing is read ahead: every byte read is a byte used.
void Console::giveBackUnreadInput() {}

std::string Console::readTerminalLine(std::string_view question) {
  LineEditor editor(question.size(), screenWidth());
  bool paused = false;
  bool brokenByKey = false;
  // Raw mode for this answer only; given back on every way out of it.
  struct RawForAnswer {
    TerminalMode& mode;
    explicit RawForAnswer(TerminalMode& m) : mode(m) { mode.enterRaw(); }
    ~RawForAnswer() { mode.restore(); }
  } raw(inputMode_);
  auto apply = [&](Key key) -> bool {
    if (paused || key.kind == KeyKind::kPause) {
      // The pause halts the typing until the next key, which does nothing
      // else; Ins does not end the halt.
      const WatcherAction action = watcherAction(key, paused);
      if (action == WatcherAction::kPause) paused = true;
      if (action == WatcherAction::kResume) paused = false;
      return false;
    }
    const LineEditor::Effect effect = editor.feed(key);
    brokenByKey = effect.broken;
    return showEffect(effect, true);
  };
  const HANDLE keyboard = handleOf(inputFd_);
  try {
    bool finished = false;
    while (!finished) {
      checkBreak();
      bool ended = false;
      // One event at a time: keys typed after Enter stay in the console
      // for the next answer.
      for (const KeyRecord& record : readKeyRecords(keyboard, 50, ended, 1)) {
        const std::optional<Key> key = keyForRecord(record);
        if (key && apply(*key)) {
          finished = true;
          break;
        }
      }
      if (!finished && ended) {
        raiseFailure(FailureCode::kInputPastEndOfFile, Step::kReadAnswer);
      }
    }
  } catch (const BreakRun&) {
    // A break from outside the answer (Ctrl+Break) also leaves the cursor at
    // the end of the typed text before "*Break*"; Ctrl+C typed has done so.
    if (!brokenByKey) {
      const LineEditor::Effect effect = editor.feed({KeyKind::kBreak, 3});
      if (!effect.screen.empty()) writeScreen(effect.screen);
    }
    throw;
  }
  finishLine(editor.line());
  return editor.line();
}

void Console::startWatcher() {
  if (!watcher_) return;
  terminalMode_.enterRaw();
  watcher_->start();
}

void Console::discardTypeAhead() {
  if (watcher_) watcher_->discardTypeAhead();
}

void Console::keyPrompt() {
  if (!terminal_.valid() || keyboardFd < 0) return;
  if (watcher_) watcher_->stop();
  writeScreen("\r\nHit any key to return to system");
  endingWaitsForKey();
  Sleep(250);
  const HANDLE keyboard = handleOf(keyboardFd);
  FlushConsoleInputBuffer(keyboard);
  terminalMode_.enterRaw();
  // One key (Shift or Ctrl alone is none). A termination ends the wait.
  bool ended = false;
  bool pressed = false;
  while (!pressed && !ended && !terminatePending.load()) {
    for (const KeyRecord& record : readKeyRecords(keyboard, 100, ended)) {
      if (keyForRecord(record)) pressed = true;
    }
  }
  if (pressed) writeScreen("\r\n");
  terminalMode_.restore();
}

void Console::restore() {
  if (watcher_) watcher_->stop();
  terminalMode_.restore();
  inputMode_.restore();
  screenMode.restore();
}

}  // namespace drvlib::console
