// The watcher's rules for one key, shared by every host's keyboard watcher
// and by the answer reader.
#include "console/keyboard_watcher.hpp"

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

}  // namespace drvlib::console
