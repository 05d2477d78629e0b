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

constexpr Key plainKey(KeyKind kind) { return Key{kind, 0}; }

// A byte typed at the keyboard: the control characters that are keys of
// their own (Enter, Backspace as 8 or 127, Tab, Ctrl+C for the break,
// Ctrl+S for the pause, Esc), everything else typed as it is. Whether
// Ctrl+Z suspends is the host's to say.
constexpr Key typedByteKey(std::uint8_t byte) {
  switch (byte) {
    case 13:
      return plainKey(KeyKind::kEnter);
    case 10:
      return plainKey(KeyKind::kLineFeed);
    case 8:
    case 127:
      return plainKey(KeyKind::kBackspace);
    case 9:
      return plainKey(KeyKind::kTab);
    case 3:
      return plainKey(KeyKind::kBreak);
    case 19:
      return plainKey(KeyKind::kPause);
    case 27:
      return plainKey(KeyKind::kEscape);
    default:
      return Key{KeyKind::kCharacter, byte};
  }
}

}  // namespace drvlib::console
