// The terminal mode registry and the marks of raw mode, the same on every
// host; the settings themselves are the host's (terminal_host.hpp).
#include "console/terminal.hpp"

#include <array>
#include <atomic>
#include <utility>

#include "console/terminal_host.hpp"

namespace drvlib::console {

namespace {

// Every captured terminal, so that an exit that skips the normal end (a
// crash in a library routine, a call to exit) still gives the terminal back.
std::array<std::atomic<TerminalMode*>, 4> registered{};

void registerMode(TerminalMode* mode) {
  static const bool installed = [] {
    installTerminalBackstops();
    return true;
  }();
  (void)installed;
  for (auto& slot : registered) {
    TerminalMode* empty = nullptr;
    if (slot.compare_exchange_strong(empty, mode)) return;
  }
}

void unregisterMode(TerminalMode* mode) {
  for (auto& slot : registered) {
    TerminalMode* expected = mode;
    slot.compare_exchange_strong(expected, nullptr);
  }
}

}  // namespace

void restoreRegisteredTerminals() {
  for (auto& slot : registered) {
    if (TerminalMode* mode = slot.load()) mode->restore();
  }
}

void suspendRegisteredTerminals() {
  for (auto& slot : registered) {
    if (TerminalMode* mode = slot.load()) mode->suspendForStop();
  }
}

void resumeRegisteredTerminals() {
  for (auto& slot : registered) {
    if (TerminalMode* mode = slot.load()) mode->resumeAfterStop();
  }
}

TerminalMode::~TerminalMode() {
  restore();
  unregisterMode(this);
}

bool TerminalMode::capture(int fd) {
  SavedTerminalSettings found = readTerminalSettings(fd);
  if (!found) return false;
  original_ = std::move(found);
  fd_ = fd;
  registerMode(this);
  return true;
}

void TerminalMode::enterRaw() {
  if (fd_ < 0 || raw_) return;
  // Marked raw before the terminal is changed: a signal that ends the
  // process may arrive at any instant after the change, and its handler
  // gives back only a terminal marked raw. Giving back settings that were
  // never changed is harmless.
  raw_ = true;
  if (!setRawTerminalSettings(fd_, *original_)) raw_ = false;
}

void TerminalMode::restore() {
  suspended_ = false;
  if (fd_ < 0 || !raw_) return;
  // Unmarked only once given back, for the same reason.
  setTerminalSettings(fd_, *original_);
  raw_ = false;
}

void TerminalMode::suspendForStop() {
  if (fd_ < 0 || !raw_) return;
  setTerminalSettings(fd_, *original_);
  raw_ = false;
  suspended_ = true;
}

void TerminalMode::resumeAfterStop() {
  if (!suspended_ || !inForeground(fd_)) return;
  suspended_ = false;
  enterRaw();
}

}  // namespace drvlib::console
