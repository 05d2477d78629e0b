// A key as the line editing sees it: decoded from the bytes and escape
// sequences of a terminal, or one byte of redirected input acting as the key
// that types it.
#pragma once

#include <cstdint>

namespace drvlib::console {

enum class KeyKind : std::uint8_t {
  kCharacter,  // an ordinary character, `byte` holds it
  kEnter,
  kLineFeed,  // ignored by the line editing
  kBackspace,
  kDelete,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kCtrlEnd,
  kInsert,
  kEscape,
  kTab,
  kBreak,    // Ctrl+C, standing for Ctrl+Break
  kPause,    // Ctrl+S, standing for Ctrl+NumLock
  kSuspend,  // Ctrl+Z, the host's suspend key
  kUp,
  kDown,
  kPageUp,
  kPageDown,
  kAlt,       // Alt with a letter or digit; `byte` holds it
  kFunction,  // F1..F12; `byte` holds the number
  kUnknown,   // an escape sequence that is not recognised
};

struct Key {
  KeyKind kind = KeyKind::kCharacter;
  std::uint8_t byte = 0;

  friend bool operator==(const Key&, const Key&) = default;
};

}  // namespace drvlib::console
