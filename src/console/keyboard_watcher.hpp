// The keyboard watcher: a thread that reads the terminal while no answer is
// being read from it and turns the break and pause keys into the two
// requests. It never writes, touches a file or ends the run: it only sets
// or clears breakPending and pausePending. Other keys are typed ahead: the
// watcher takes them off the terminal and they do nothing.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "console/key.hpp"

namespace drvlib::console {

enum class WatcherAction {
  kTypeAhead,  // an ordinary key, typed ahead: it does nothing
  kBreak,      // Ctrl+C: a break is requested
  kPause,      // Ctrl+S: the run halts before its next step
  kResume,     // any key while paused ends the pause, Ctrl+C included
  kIgnore,     // Ins does not end a pause
  kSuspend,    // Ctrl+Z: the process stops, as the host's suspend key says
};

// The rules for one key; pure, so the answer reader applies the same ones.
WatcherAction watcherAction(Key key, bool paused);

// What the watcher does with one key: the action of the rules, acted on.
// Every host's watcher reads its keys its own way and hands each one here.
void actOnWatchedKey(Key key);

class WatcherHost;

// Starts and stops the watching; the keys are read the host's way.
class KeyboardWatcher {
 public:
  explicit KeyboardWatcher(std::unique_ptr<WatcherHost> host);
  ~KeyboardWatcher();
  KeyboardWatcher(const KeyboardWatcher&) = delete;
  KeyboardWatcher& operator=(const KeyboardWatcher&) = delete;

  void start();
  void stop();
  bool running() const { return thread_.joinable(); }
  // Forgets the keys typed that nobody has read yet.
  void discardTypeAhead();

 private:
  void watch();

  std::unique_ptr<WatcherHost> host_;
  std::atomic<bool> stopRequested_{false};
  std::thread thread_;
};

}  // namespace drvlib::console
