// The keyboard watcher of a Windows console: a thread that reads key records
// from CONIN$ while no answer is being read, and turns the break and pause
// keys into the two requests. Ctrl+Break and, outside the watcher's reach,
// Ctrl+C arrive through the console's control handler instead.
#include <windows.h>
#include <io.h>

#include <atomic>

#include "console/input_record_windows.hpp"
#include "console/keyboard_watcher.hpp"
#include "failure/break_check.hpp"

namespace drvlib::console {

namespace {

// There is one console, and one watcher of it, per process.
std::atomic<bool> stopRequested{false};

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

KeyboardWatcher::KeyboardWatcher(int terminalFd) : terminalFd_(terminalFd) {}

KeyboardWatcher::~KeyboardWatcher() { stop(); }

void KeyboardWatcher::start() {
  if (running() || terminalFd_ < 0) return;
  stopRequested.store(false);
  try {
    thread_ = std::thread([this] { watch(); });
  } catch (...) {
    // No thread, no watcher: the control handler still takes the break.
  }
}

void KeyboardWatcher::stop() {
  if (!running()) return;
  stopRequested.store(true);
  thread_.join();
}

void KeyboardWatcher::discardTypeAhead() {
  FlushConsoleInputBuffer(handleOf(terminalFd_));
}

void KeyboardWatcher::watch() {
  const HANDLE keyboard = handleOf(terminalFd_);
  while (!stopRequested.load()) {
    // A short wait, so that a stop is noticed at once.
    bool ended = false;
    for (const KeyRecord& record : readKeyRecords(keyboard, 50, ended)) {
      const std::optional<Key> key = keyForRecord(record);
      if (!key) continue;
      switch (watcherAction(*key, pausePending.load())) {
        case WatcherAction::kBreak:
          requestBreak();
          break;
        case WatcherAction::kPause:
          pausePending.store(true);
          break;
        case WatcherAction::kResume:
          pausePending.store(false);
          break;
        case WatcherAction::kSuspend:  // no key of a Windows console
        case WatcherAction::kIgnore:
        case WatcherAction::kTypeAhead:
          // Typed ahead: read from the console and dropped, as the break
          // and the key prompt would drop it.
          break;
      }
    }
    if (ended) return;
  }
}

}  // namespace drvlib::console
