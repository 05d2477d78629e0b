// What a host gives the console (console.cpp, console_answers.cpp): which
// standard streams are the console, the screen and the keyboard, the
// redirected input byte by byte, the keys of an answer typed at the
// console, the key prompt's pause and key, and job control. Defined in the
// host's console file; tests give a fake.
#pragma once

#include <memory>
#include <string_view>

namespace drvlib::console {

class KeySource;
class WatcherHost;

class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;

  // Whether standard input and standard output are the console; asked
  // once, when the run starts.
  virtual bool inputIsConsole() = 0;
  virtual bool outputIsConsole() = 0;
  // The screen (the controlling terminal), and the keyboard that the key
  // prompt and the keyboard watcher read (the same terminal on POSIX);
  // -1 when there is none.
  virtual int terminalFd() const = 0;
  virtual int keyboardFd() const = 0;
  // The width of the screen `fd` in columns; 80 when it has none.
  virtual unsigned screenWidth(int fd) const = 0;
  // Writes all of `bytes` to `fd`, as writeWhole does.
  virtual void write(int fd, std::string_view bytes) = 0;

  // Redirected input: the next byte, false once it has ended. It is read
  // no further than the answers need.
  virtual bool readInputByte(unsigned char& byte) = 0;
  // After an answer that a CR ended: takes the LF that completes its line
  // end when it is already there, waiting for nothing; true when it was.
  virtual bool takeWaitingLineFeed() = 0;
  // After every answer, however it ended: the bytes read past it go back
  // to the input.
  virtual void giveBackUnreadInput() = 0;

  // The keys of an answer typed at the console, read the host's way.
  virtual std::unique_ptr<KeySource> answerKeys() = 0;
  // What the keyboard watcher of keyboardFd() reads with.
  virtual std::unique_ptr<WatcherHost> watcherHost() = 0;

  // The key prompt's short pause, after which the keys typed ahead are
  // forgotten; then one key within `timeoutMs`, true once it came (the
  // host's suspend key stops the process and is none). `ended` is set
  // when the keyboard is gone.
  virtual void pauseAndDiscardTypeAhead() = 0;
  virtual bool promptKey(int timeoutMs, bool& ended) = 0;

  // Job control: true once after a stop and a continuation; whether the
  // process is in the foreground of the terminal `fd`; the process stopped
  // as the host's suspend key says.
  virtual bool takeContinued() = 0;
  virtual bool inForeground(int fd) = 0;
  virtual void suspend() = 0;

  // Gives back what the host changed for the run besides the terminal
  // modes (the Windows screen's output mode).
  virtual void restore() = 0;
};

// The host's console over the standard streams `inputFd` and `outputFd`.
std::unique_ptr<ConsoleHost> makeConsoleHost(int inputFd, int outputFd);

}  // namespace drvlib::console
