// What a host gives the keyboard watcher (keyboard_watcher.cpp): its
// thread, the keys of its keyboard, a wake that ends the wait for them,
// and the forgetting of keys typed ahead. Defined in the host's watcher
// file; tests give a fake.
#pragma once

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "console/key.hpp"

namespace drvlib::console {

class WatcherHost {
 public:
  virtual ~WatcherHost() = default;
  // Runs `watch` on a thread of its own that takes none of the process's
  // signals; a thread that was not started when the host has none to give.
  virtual std::thread startThread(std::function<void()> watch) = 0;
  // The keys that arrive within the host's wait, perhaps none; `ended` is
  // set once the keyboard is gone or the wait was woken.
  virtual std::vector<Key> nextKeys(bool& ended) = 0;
  // Ends a wait in nextKeys at once, or lets the next one end within its
  // short timeout; called from another thread.
  virtual void wake() = 0;
  // The thread has ended; what was made for its wait may go.
  virtual void stopped() = 0;
  // Forgets the keys typed that nobody has read yet.
  virtual void discardTypeAhead() = 0;
};

// The host's watcher of the keyboard `keyboardFd`.
std::unique_ptr<WatcherHost> makeWatcherHost(int keyboardFd);

}  // namespace drvlib::console
