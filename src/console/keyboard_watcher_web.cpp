// No keyboard watcher as WebAssembly: the command-line face reads no keys,
// and a thread would need a threaded build. The watcher never starts.
#include "console/keyboard_watcher.hpp"

namespace drvlib::console {

struct KeyboardWatcher::Host {};

KeyboardWatcher::KeyboardWatcher(int terminalFd) : terminalFd_(terminalFd) {}

KeyboardWatcher::~KeyboardWatcher() = default;

void KeyboardWatcher::start() {
  // The terminal is kept only to say that nothing watches it.
  static_cast<void>(terminalFd_);
}

void KeyboardWatcher::stop() {}

void KeyboardWatcher::discardTypeAhead() {}

void KeyboardWatcher::watch() {}

}  // namespace drvlib::console
