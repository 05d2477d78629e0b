// The console of the run on Windows: the screen is CONOUT$ and the keyboard
// CONIN$, standard input and output count as the console when they are a
// character device that answers GetConsoleMode, keys arrive as key records,
// and everything for the screen is written as bytes.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "breaks/break_check.hpp"
#include "console/answer_loop.hpp"
#include "console/console.hpp"
#include "console/console_host.hpp"
#include "console/input_record_windows.hpp"
#include "console/keyboard_watcher_host.hpp"
#include "console/terminal.hpp"
#include "host/descriptor.hpp"

namespace drvlib::console {

namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
         GetFileType(handle) == FILE_TYPE_CHAR &&
         GetConsoleMode(handle, &mode) != 0;
}

host::Fd openConsoleFile(const wchar_t* name) {
  const HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return host::Fd::native(fd);
}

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

// The LF of a CR LF that ended an answer belongs to that answer: it is taken
// at once when it is already there, so that the next reader of the input
// starts after the line. Nothing is waited for, and any other byte stays.
bool takeWaitingLineFeedOf(HANDLE input) {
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

// The key records of a console, as keys: one input event at a time, so
// that keys typed after Enter stay in the console for the next answer.
class ConsoleKeys final : public KeySource {
 public:
  explicit ConsoleKeys(HANDLE keyboard) : keyboard_(keyboard) {}

  std::vector<Key> nextKeys(int timeoutMs, bool& ended) override {
    std::vector<Key> keys;
    for (const KeyRecord& record :
         readKeyRecords(keyboard_, static_cast<DWORD>(timeoutMs), ended, 1)) {
      if (const std::optional<Key> key = keyForRecord(record)) {
        keys.push_back(*key);
      }
    }
    return keys;
  }

 private:
  HANDLE keyboard_;
};

// Redirected input is read one byte at a time, so that nothing past the last
// answer the run needs is taken from a file or pipe that another reader
// goes on with. A pipe is only read once it holds a byte, so that a break
// is noticed while it is empty; where the host cannot tell what a pipe
// holds (Wine's pipes from a POSIX parent), the read waits for the byte.
class WindowsConsoleHost final : public ConsoleHost {
 public:
  WindowsConsoleHost(int inputFd, int outputFd)
      : inputFd_(inputFd), outputFd_(outputFd) {
    // A program started without a console has standard output for its
    // screen and no keyboard.
    screen_ = openConsoleFile(L"CONOUT$");
    if (screen_.valid()) keyboard_ = openConsoleFile(L"CONIN$");
    screenMode_.enterEditing(
        handleOf(screen_.valid() ? screen_.get() : outputFd_));
  }
  ~WindowsConsoleHost() override {
    screen_.closeQuietly();
    keyboard_.closeQuietly();
  }

  bool inputIsConsole() override { return isConsole(handleOf(inputFd_)); }
  bool outputIsConsole() override { return isConsole(handleOf(outputFd_)); }
  int terminalFd() const override { return screen_.get(); }
  int keyboardFd() const override { return keyboard_.get(); }

  unsigned screenWidth(int fd) const override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(handleOf(fd), &info) != 0) {
      const int width = info.srWindow.Right - info.srWindow.Left + 1;
      if (width > 0) return static_cast<unsigned>(width);
    }
    return 80;
  }

  void write(int fd, std::string_view bytes) override { writeWhole(fd, bytes); }

  bool readInputByte(unsigned char& byte) override {
    const HANDLE input = handleOf(inputFd_);
    const bool pipe = GetFileType(input) == FILE_TYPE_PIPE;
    while (!inputEnded_) {
      checkBreak();
      if (pipe && canPeek_) {
        DWORD available = 0;
        if (PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr) ==
            0) {
          if (GetLastError() != ERROR_NOT_SUPPORTED) {
            inputEnded_ = true;  // the writing end is closed
            break;
          }
          canPeek_ = false;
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

  bool takeWaitingLineFeed() override {
    return takeWaitingLineFeedOf(handleOf(inputFd_));
  }

  // Nothing is read ahead: every byte read is a byte used.
  void giveBackUnreadInput() override {}

  std::unique_ptr<KeySource> answerKeys() override {
    return std::make_unique<ConsoleKeys>(handleOf(inputFd_));
  }
  std::unique_ptr<WatcherHost> watcherHost() override {
    return makeWatcherHost(keyboard_.get());
  }

  void pauseAndDiscardTypeAhead() override {
    Sleep(250);
    FlushConsoleInputBuffer(handleOf(keyboard_.get()));
  }

  bool promptKey(int timeoutMs, bool& ended) override {
    // One key (Shift or Ctrl alone is none).
    bool pressed = false;
    for (const KeyRecord& record : readKeyRecords(
             handleOf(keyboard_.get()), static_cast<DWORD>(timeoutMs), ended)) {
      if (keyForRecord(record)) pressed = true;
    }
    return pressed;
  }

  bool takeContinued() override { return console::takeContinued(); }
  bool inForeground(int fd) override { return console::inForeground(fd); }
  void suspend() override { suspendProcess(); }
  void restore() override { screenMode_.restore(); }

 private:
  int inputFd_;
  int outputFd_;
  host::Fd screen_;    // CONOUT$
  host::Fd keyboard_;  // CONIN$
  ScreenMode screenMode_;
  // Cleared once the host says it cannot tell what a pipe holds.
  bool canPeek_ = true;
  bool inputEnded_ = false;
};

}  // namespace

int writeWhole(int fd, std::string_view bytes) {
  const HANDLE handle = handleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) return EBADF;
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
      if (interruptedCallGivenUp()) return EINTR;
      if (error == ERROR_OPERATION_ABORTED) continue;
      switch (error) {
        case ERROR_PIPE_LISTENING:
          Sleep(5);
          continue;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
          return ENOSPC;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
          return EPIPE;
        default:
          return EIO;
      }
    }
    if (written == 0) {
      // A pipe in no-wait mode that is full takes nothing yet.
      if (interruptedCallGivenUp()) return EINTR;
      Sleep(5);
      continue;
    }
    bytes.remove_prefix(written);
  }
  return 0;
}

std::unique_ptr<ConsoleHost> makeConsoleHost(int inputFd, int outputFd) {
  return std::make_unique<WindowsConsoleHost>(inputFd, outputFd);
}

}  // namespace drvlib::console
