// The watcher's rules for one key, shared by every host's keyboard watcher
// and by the answer reader.
#include "breaks/break_check.hpp"
#include "console/keyboard_watcher.hpp"
#include "console/terminal.hpp"

namespace drvlib::console {

WatcherAction watcherAction(Key key, bool paused) {
  // The host's suspend key acts in a pause too, and leaves the pause as it
  // is.
  if (key.kind == KeyKind::kSuspend) return WatcherAction::kSuspend;
  if (paused) {
    return key.kind == KeyKind::kInsert ? WatcherAction::kIgnore
                                        : WatcherAction::kResume;
  }
  switch (key.kind) {
    case KeyKind::kBreak:
      return WatcherAction::kBreak;
    case KeyKind::kPause:
      return WatcherAction::kPause;
    default:
      return WatcherAction::kTypeAhead;
  }
}

void actOnWatchedKey(Key key) {
  switch (watcherAction(key, pausePending.load())) {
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
      // Typed ahead: read from the terminal and dropped, as the break and
      // the key prompt would drop it.
      break;
  }
}

}  // namespace drvlib::console
