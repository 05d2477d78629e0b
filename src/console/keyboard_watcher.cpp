// The keyboard watcher's thread, the same on every host: keys from the
// host until the keyboard is gone or the watcher is stopped, each acted on
// by the watcher's rules.
#include "console/keyboard_watcher.hpp"

#include <utility>

#include "console/keyboard_watcher_host.hpp"

namespace drvlib::console {

KeyboardWatcher::KeyboardWatcher(std::unique_ptr<WatcherHost> host)
    : host_(std::move(host)) {}

KeyboardWatcher::~KeyboardWatcher() { stop(); }

void KeyboardWatcher::start() {
  if (running()) return;
  stopRequested_.store(false);
  // Without a thread there is no watcher; a host's other ways of asking
  // for a break (signals, a console's control handler) still hold.
  thread_ = host_->startThread([this] { watch(); });
}

void KeyboardWatcher::stop() {
  if (!running()) return;
  stopRequested_.store(true);
  host_->wake();
  thread_.join();
  host_->stopped();
}

void KeyboardWatcher::discardTypeAhead() { host_->discardTypeAhead(); }

void KeyboardWatcher::watch() {
  while (!stopRequested_.load()) {
    bool ended = false;
    for (const Key key : host_->nextKeys(ended)) actOnWatchedKey(key);
    if (ended) return;
  }
}

}  // namespace drvlib::console
