// The keyboard watcher's host on POSIX: the terminal's bytes through the
// key decoder, and a pipe whose byte ends the wait for them.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "breaks/break_check_posix.hpp"
#include "console/key_decoder.hpp"
#include "console/keyboard_watcher_host.hpp"
#include "host/pipe_posix.hpp"

namespace drvlib::console {

namespace {

class PosixWatcherHost final : public WatcherHost {
 public:
  explicit PosixWatcherHost(int terminalFd) : terminalFd_(terminalFd) {}

  std::thread startThread(std::function<void()> watch) override {
    if (terminalFd_ < 0) return {};
    stopPipe_ = host::Pipe::open(O_CLOEXEC);
    if (!stopPipe_.readEnd.valid()) return {};
    decoder_ = KeyDecoder();
    try {
      return threadWithoutSignals(std::move(watch));
    } catch (...) {
      stopPipe_ = {};
      return {};
    }
  }

  std::vector<Key> nextKeys(bool& ended) override {
    pollfd waitFor[2] = {{terminalFd_, POLLIN, 0},
                         {stopPipe_.readEnd.get(), POLLIN, 0}};
    // A lone ESC is the Esc key when nothing follows within about 50 ms.
    const int ready = ::poll(waitFor, 2, decoder_.pending() ? 50 : -1);
    if (ready < 0) {
      if (errno != EINTR) ended = true;
      return {};
    }
    if (waitFor[1].revents != 0) {
      ended = true;
      return {};
    }
    std::optional<Key> key;
    if (ready == 0) {
      key = decoder_.timeout();
    } else if ((waitFor[0].revents & POLLIN) != 0) {
      std::uint8_t byte = 0;
      const ssize_t n = ::read(terminalFd_, &byte, 1);
      if (n <= 0) {
        // Gone, unless the read was only interrupted.
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended = true;
        return {};
      }
      key = decoder_.feed(byte);
    } else {
      ended = true;  // hung up
      return {};
    }
    if (!key) return {};
    return {*key};
  }

  void wake() override {
    const char wake = 1;
    while (::write(stopPipe_.writeEnd.get(), &wake, 1) < 0 && errno == EINTR) {
    }
  }

  void stopped() override { stopPipe_ = {}; }

  void discardTypeAhead() override { ::tcflush(terminalFd_, TCIFLUSH); }

 private:
  int terminalFd_;
  host::Pipe stopPipe_;  // while the thread runs: a byte in it ends the wait
  KeyDecoder decoder_;
};

}  // namespace

std::unique_ptr<WatcherHost> makeWatcherHost(int keyboardFd) {
  return std::make_unique<PosixWatcherHost>(keyboardFd);
}

}  // namespace drvlib::console
