// The console of the run on POSIX: the screen and the keyboard are the
// controlling terminal (/dev/tty), standard input and output count as the
// console when they are terminals, and redirected input is read no further
// than the answers.
#include "console/console.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "breaks/break_check.hpp"
#include "console/answer_loop.hpp"
#include "console/console_host.hpp"
#include "console/key_decoder.hpp"
#include "console/keyboard_watcher_host.hpp"
#include "host/descriptor.hpp"
#include "host/pipe_posix.hpp"

namespace drvlib::console {

namespace {

// Waits up to `timeoutMs` for one byte from `fd`; nothing on timeout or when
// a signal arrived. `ended` is set when the terminal is gone (end of file or
// an error).
std::optional<std::uint8_t> readByte(int fd, int timeoutMs, bool& ended) {
  pollfd waitFor{fd, POLLIN, 0};
  const int ready = ::poll(&waitFor, 1, timeoutMs);
  if (ready <= 0) {
    if (ready < 0 && errno != EINTR) ended = true;
    return std::nullopt;
  }
  std::uint8_t byte = 0;
  const ssize_t n = ::read(fd, &byte, 1);
  if (n == 1) return byte;
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended = true;
  return std::nullopt;
}

// The bytes a terminal sends, as keys.
class TerminalKeys final : public KeySource {
 public:
  explicit TerminalKeys(int fd) : fd_(fd) {}

  std::vector<Key> nextKeys(int timeoutMs, bool& ended) override {
    const std::optional<std::uint8_t> byte = readByte(fd_, timeoutMs, ended);
    if (ended) return {};
    std::optional<Key> key;
    if (byte) {
      key = decoder_.feed(*byte);
    } else if (decoder_.pending()) {
      key = decoder_.timeout();
    }
    if (!key) return {};
    return {*key};
  }

 private:
  int fd_;
  KeyDecoder decoder_;
};

}  // namespace

int writeWhole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // A write that a signal interrupted is given up once a break has
      // waited too long for it: the screen may never read again.
      if (errno == EINTR && !interruptedCallGivenUp()) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

namespace {

class PosixConsoleHost final : public ConsoleHost {
 public:
  PosixConsoleHost(int inputFd, int outputFd)
      : inputFd_(inputFd),
        outputFd_(outputFd),
        terminal_(host::Fd::native(
            ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC))) {
    struct stat info {};
    inputSeekable_ = ::isatty(inputFd_) == 0 && ::fstat(inputFd_, &info) == 0 &&
                     S_ISREG(info.st_mode) &&
                     ::lseek(inputFd_, 0, SEEK_CUR) >= 0;
  }

  bool inputIsConsole() override { return ::isatty(inputFd_) != 0; }
  bool outputIsConsole() override { return ::isatty(outputFd_) != 0; }
  int terminalFd() const override { return terminal_.get(); }
  int keyboardFd() const override { return terminal_.get(); }

  unsigned screenWidth(int fd) const override {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
      return size.ws_col;
    }
    return 80;
  }

  void write(int fd, std::string_view bytes) override { writeWhole(fd, bytes); }

  bool readInputByte(unsigned char& byte) override;
  bool takeWaitingLineFeed() override;
  void giveBackUnreadInput() override;

  std::unique_ptr<KeySource> answerKeys() override {
    return std::make_unique<TerminalKeys>(inputFd_);
  }
  std::unique_ptr<WatcherHost> watcherHost() override {
    return makeWatcherHost(terminal_.get());
  }

  void pauseAndDiscardTypeAhead() override {
    const timespec pause{0, 250'000'000};
    nanosleep(&pause, nullptr);
    ::tcflush(terminal_.get(), TCIFLUSH);
  }

  bool promptKey(int timeoutMs, bool& ended) override {
    // One key: its first byte, and the rest of its escape sequence when the
    // bytes follow at once.
    const std::optional<std::uint8_t> first =
        readByte(terminal_.get(), timeoutMs, ended);
    if (!first) return false;
    // Ctrl+Z stops the process; the prompt waits on when it goes on.
    if (*first == 26) {
      suspendProcess();
      return false;
    }
    while (readByte(terminal_.get(), 50, ended)) {
    }
    return true;
  }

  bool takeContinued() override { return console::takeContinued(); }
  bool inForeground(int fd) override { return console::inForeground(fd); }
  void suspend() override { suspendProcess(); }
  void restore() override {}

 private:
  ssize_t readInput(char* data, std::size_t size);
  std::optional<unsigned char> peekInputByte();

  int inputFd_;
  int outputFd_;
  host::Fd terminal_;  // the controlling terminal, when there is one
  // Redirected input is read no further than the answers: a regular file in
  // blocks, set back after each answer to the byte after it; anything else
  // one byte at a time.
  bool inputSeekable_ = false;
  std::string inputBuffer_;
  std::size_t inputNext_ = 0;
  bool inputEnded_ = false;
  host::Pipe peekPipe_;  // made at the first look at a pipe's next byte
};

bool PosixConsoleHost::readInputByte(unsigned char& byte) {
  if (inputNext_ < inputBuffer_.size()) {
    byte = static_cast<unsigned char>(inputBuffer_[inputNext_++]);
    return true;
  }
  if (inputEnded_) return false;
  if (inputSeekable_) {
    // A file is read in blocks; giveBackUnreadInput sets its position back.
    char block[4096];
    const ssize_t n = readInput(block, sizeof block);
    if (n <= 0) return false;
    inputBuffer_.assign(block, static_cast<std::size_t>(n));
    inputNext_ = 1;
    byte = static_cast<unsigned char>(inputBuffer_[0]);
    return true;
  }
  // Anything else one byte at a time: what follows the last answer belongs
  // to the next reader of the same pipe.
  char one = 0;
  if (readInput(&one, 1) <= 0) return false;
  byte = static_cast<unsigned char>(one);
  return true;
}

ssize_t PosixConsoleHost::readInput(char* data, std::size_t size) {
  for (;;) {
    // A signal interrupts the wait: a break ends it, and so does a break
    // typed at the terminal, whose watcher has the read interrupted.
    checkBreak();
    const ssize_t n = ::read(inputFd_, data, size);
    if (n > 0) return n;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor left non-blocking by whoever shares it.
      pollfd waitFor{inputFd_, POLLIN, 0};
      ::poll(&waitFor, 1, 50);
      continue;
    }
    inputEnded_ = true;
    return -1;
  }
}

bool PosixConsoleHost::takeWaitingLineFeed() {
  // The LF of a CR LF line end belongs to the answer it ends, when it is
  // already there: in the block read, in the file, or ready in the pipe.
  if (inputNext_ < inputBuffer_.size() || inputSeekable_) {
    unsigned char next = 0;
    if (!readInputByte(next)) {
      inputEnded_ = false;  // the end shows again at the next answer
      return false;
    }
    if (next == 10) return true;
    --inputNext_;
    return false;
  }
  if (std::optional<unsigned char> next = peekInputByte()) {
    if (*next == 10) {
      char taken = 0;
      return ::read(inputFd_, &taken, 1) == 1;
    }
  }
  return false;
}

std::optional<unsigned char> PosixConsoleHost::peekInputByte() {
  pollfd waitFor{inputFd_, POLLIN, 0};
  if (::poll(&waitFor, 1, 0) != 1 || (waitFor.revents & POLLIN) == 0) {
    return std::nullopt;
  }
#ifdef __linux__
  // tee copies the pipe's first byte into a pipe of our own without taking
  // it from the input.
  if (!peekPipe_.readEnd.valid()) {
    peekPipe_ = host::Pipe::open(O_CLOEXEC | O_NONBLOCK);
    if (!peekPipe_.readEnd.valid()) return std::nullopt;
  }
  if (::tee(inputFd_, peekPipe_.writeEnd.get(), 1, SPLICE_F_NONBLOCK) != 1) {
    return std::nullopt;
  }
  unsigned char byte = 0;
  if (::read(peekPipe_.readEnd.get(), &byte, 1) != 1) return std::nullopt;
  return byte;
#else
  return std::nullopt;
#endif
}

void PosixConsoleHost::giveBackUnreadInput() {
  if (!inputSeekable_ || inputNext_ >= inputBuffer_.size()) {
    inputBuffer_.clear();
    inputNext_ = 0;
    return;
  }
  const auto unread = static_cast<off_t>(inputBuffer_.size() - inputNext_);
  ::lseek(inputFd_, -unread, SEEK_CUR);
  inputBuffer_.clear();
  inputNext_ = 0;
}

}  // namespace

std::unique_ptr<ConsoleHost> makeConsoleHost(int inputFd, int outputFd) {
  return std::make_unique<PosixConsoleHost>(inputFd, outputFd);
}

}  // namespace drvlib::console
