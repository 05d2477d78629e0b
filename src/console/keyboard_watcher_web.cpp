// No keyboard watcher as WebAssembly: the command-line face reads no keys,
// and a thread would need a threaded build. The watcher never starts.
#include <memory>

#include "console/keyboard_watcher_host.hpp"

namespace drvlib::console {

namespace {

class WebWatcherHost final : public WatcherHost {
 public:
  std::thread startThread(std::function<void()>) override { return {}; }
  std::vector<Key> nextKeys(bool& ended) override {
    ended = true;
    return {};
  }
  void wake() override {}
  void stopped() override {}
  void discardTypeAhead() override {}
};

}  // namespace

std::unique_ptr<WatcherHost> makeWatcherHost(int) {
  return std::make_unique<WebWatcherHost>();
}

}  // namespace drvlib::console
