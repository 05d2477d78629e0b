#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "console/key_decoder.hpp"
#include "console/keyboard_watcher.hpp"
#include "console/terminal.hpp"
#include "failure/break_check.hpp"
#include "failure/break_check_posix.hpp"

namespace drvlib::console {

KeyboardWatcher::KeyboardWatcher(int terminalFd) : terminalFd_(terminalFd) {}

KeyboardWatcher::~KeyboardWatcher() { stop(); }

void KeyboardWatcher::start() {
  if (running() || terminalFd_ < 0) return;
  stopPipe_ = OwnedPipe::open(O_CLOEXEC);
  if (!stopPipe_.readEnd.valid()) return;
  try {
    thread_ = threadWithoutSignals([this] { watch(); });
  } catch (...) {
    stopPipe_ = {};
  }
}

void KeyboardWatcher::stop() {
  if (!running()) return;
  const char wake = 1;
  while (::write(stopPipe_.writeEnd.get(), &wake, 1) < 0 && errno == EINTR) {
  }
  thread_.join();
  stopPipe_ = {};
}

void KeyboardWatcher::discardTypeAhead() { ::tcflush(terminalFd_, TCIFLUSH); }

void KeyboardWatcher::watch() {
  KeyDecoder decoder;
  for (;;) {
    pollfd waitFor[2] = {{terminalFd_, POLLIN, 0},
                         {stopPipe_.readEnd.get(), POLLIN, 0}};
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
    if (!key) continue;
    switch (watcherAction(*key, pausePending.load())) {
      case WatcherAction::kBreak:
        // The run's thread may be blocked in a call: the request has it
        // interrupted.
        requestBreak();
        break;
      case WatcherAction::kPause:
        pausePending.store(true);
        break;
      case WatcherAction::kResume:
        pausePending.store(false);
        break;
      case WatcherAction::kSuspend:
        suspendProcess();
        break;
      case WatcherAction::kIgnore:
      case WatcherAction::kTypeAhead:
        break;
    }
  }
}

}  // namespace drvlib::console
