// The keyboard watcher of a Windows console: a thread that reads key records
// from CONIN$ while no answer is being read, and turns the break and pause
// keys into the two requests. Ctrl+Break and, outside the watcher's reach,
// Ctrl+C arrive through the console's control handler instead.
#include <windows.h>
#include <io.h>

#include <atomic>
#include <memory>

#include "console/input_record_windows.hpp"
#include "console/keyboard_watcher.hpp"

namespace drvlib::console {

struct KeyboardWatcher::Host {
  std::atomic<bool> stopRequested{false};
};

namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

KeyboardWatcher::KeyboardWatcher(int terminalFd)
    : terminalFd_(terminalFd), host_(std::make_unique<Host>()) {}

KeyboardWatcher::~KeyboardWatcher() { stop(); }

void KeyboardWatcher::start() {
  if (running() || terminalFd_ < 0) return;
  host_->stopRequested.store(false);
  try {
    thread_ = std::thread([this] { watch(); });
  } catch (...) {
    // No thread, no watcher: the control handler still takes the break.
  }
}

void KeyboardWatcher::stop() {
  if (!running()) return;
  host_->stopRequested.store(true);
  thread_.join();
}

void KeyboardWatcher::discardTypeAhead() {
  FlushConsoleInputBuffer(handleOf(terminalFd_));
}

void KeyboardWatcher::watch() {
  const HANDLE keyboard = handleOf(terminalFd_);
  while (!host_->stopRequested.load()) {
    // A short wait, so that a stop is noticed at once.
    bool ended = false;
    for (const KeyRecord& record : readKeyRecords(keyboard, 50, ended)) {
      const std::optional<Key> key = keyForRecord(record);
      if (key) actOnWatchedKey(*key);
    }
    if (ended) return;
  }
}

}  // namespace drvlib::console
