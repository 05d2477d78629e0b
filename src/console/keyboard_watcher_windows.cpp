// The keyboard watcher's host on a Windows console: key records from
// CONIN$, read in short waits so that a stop is noticed at once. Ctrl+Break
// and, outside the watcher's reach, Ctrl+C arrive through the console's
// control handler instead.
#include <windows.h>
#include <io.h>

#include <memory>
#include <optional>

#include "console/input_record_windows.hpp"
#include "console/keyboard_watcher_host.hpp"

namespace drvlib::console {

namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

class WindowsWatcherHost final : public WatcherHost {
 public:
  explicit WindowsWatcherHost(int keyboardFd) : keyboardFd_(keyboardFd) {}

  std::thread startThread(std::function<void()> watch) override {
    if (keyboardFd_ < 0) return {};
    try {
      return std::thread(std::move(watch));
    } catch (...) {
      return {};
    }
  }

  std::vector<Key> nextKeys(bool& ended) override {
    std::vector<Key> keys;
    for (const KeyRecord& record :
         readKeyRecords(handleOf(keyboardFd_), 50, ended)) {
      if (const std::optional<Key> key = keyForRecord(record)) {
        keys.push_back(*key);
      }
    }
    return keys;
  }

  // The watcher looks at its stop between two short waits.
  void wake() override {}
  void stopped() override {}

  void discardTypeAhead() override {
    FlushConsoleInputBuffer(handleOf(keyboardFd_));
  }

 private:
  int keyboardFd_;
};

}  // namespace

std::unique_ptr<WatcherHost> makeWatcherHost(int keyboardFd) {
  return std::make_unique<WindowsWatcherHost>(keyboardFd);
}

}  // namespace drvlib::console
