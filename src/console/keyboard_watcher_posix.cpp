#include "console/keyboard_watcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "breaks/break_check_posix.hpp"
#include "console/key_decoder.hpp"
#include "host/pipe_posix.hpp"

namespace drvlib::console {

struct KeyboardWatcher::Host {
  host::Pipe stopPipe;  // while the thread runs: a byte in it stops the thread
};

KeyboardWatcher::KeyboardWatcher(int terminalFd)
    : terminalFd_(terminalFd), host_(std::make_unique<Host>()) {}

KeyboardWatcher::~KeyboardWatcher() { stop(); }

void KeyboardWatcher::start() {
  if (running() || terminalFd_ < 0) return;
  host_->stopPipe = host::Pipe::open(O_CLOEXEC);
  if (!host_->stopPipe.readEnd.valid()) return;
  try {
    thread_ = threadWithoutSignals([this] { watch(); });
  } catch (...) {
    host_->stopPipe = {};
  }
}

void KeyboardWatcher::stop() {
  if (!running()) return;
  const char wake = 1;
  while (::write(host_->stopPipe.writeEnd.get(), &wake, 1) < 0 &&
         errno == EINTR) {
  }
  thread_.join();
  host_->stopPipe = {};
}

void KeyboardWatcher::discardTypeAhead() { ::tcflush(terminalFd_, TCIFLUSH); }

void KeyboardWatcher::watch() {
  KeyDecoder decoder;
  for (;;) {
    pollfd waitFor[2] = {{terminalFd_, POLLIN, 0},
                         {host_->stopPipe.readEnd.get(), POLLIN, 0}};
    // A lone ESC is the Esc key when nothing follows within about 50 ms.
    const int ready = ::poll(waitFor, 2, decoder.pending() ? 50 : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (waitFor[1].revents != 0) return;
    std::optional<Key> key;
    if (ready == 0) {
      key = decoder.timeout();
    } else if ((waitFor[0].revents & POLLIN) != 0) {
      std::uint8_t byte = 0;
      const ssize_t n = ::read(terminalFd_, &byte, 1);
      if (n <= 0) {
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return;  // the terminal is gone
      }
      key = decoder.feed(byte);
    } else {
      return;  // hung up
    }
    if (key) actOnWatchedKey(*key);
  }
}

}  // namespace drvlib::console
