#include "console/input_record.hpp"

namespace drvlib::console {

namespace {

bool isLetterOrDigitKey(std::uint16_t virtualKey) {
  return (virtualKey >= '0' && virtualKey <= '9') ||
         (virtualKey >= 'A' && virtualKey <= 'Z');
}

bool isModifierOrLock(std::uint16_t virtualKey) {
  return virtualKey == vk::kShift || virtualKey == vk::kControl ||
         virtualKey == vk::kMenu || virtualKey == vk::kCapital ||
         virtualKey == vk::kNumLock || virtualKey == vk::kScroll ||
         virtualKey == vk::kLeftWindows || virtualKey == vk::kRightWindows ||
         (virtualKey >= vk::kLeftShift && virtualKey <= vk::kRightMenu);
}

// The editing keys, which type no character.
std::optional<KeyKind> editingKey(std::uint16_t virtualKey) {
  switch (virtualKey) {
    case vk::kLeft:
      return KeyKind::kLeft;
    case vk::kRight:
      return KeyKind::kRight;
    case vk::kUp:
      return KeyKind::kUp;
    case vk::kDown:
      return KeyKind::kDown;
    case vk::kHome:
      return KeyKind::kHome;
    case vk::kEnd:
      return KeyKind::kEnd;
    case vk::kPrior:
      return KeyKind::kPageUp;
    case vk::kNext:
      return KeyKind::kPageDown;
    case vk::kInsert:
      return KeyKind::kInsert;
    case vk::kDelete:
      return KeyKind::kDelete;
    default:
      return std::nullopt;
  }
}

}  // namespace

// In this order:
//  1. Ctrl+Break (VK_CANCEL) is the break and the Pause key the pause,
//     whatever else is held.
//  2. Shift, Ctrl, Alt, the lock and Windows keys alone give nothing.
//  3. F1..F12 are the function keys whatever the modifiers.
//  4. The editing keys: unmodified (Shift is of no account), and Ctrl+End;
//     with any other Ctrl or Alt they are unknown, as on a terminal.
//  5. Alt (without Ctrl, which with Alt is AltGr typing a character) with a
//     letter or digit key is Alt with that key, as typed.
//  6. A character is taken as the byte it types; one the code page cannot
//     hold is refused; a key that types nothing is unknown.
std::optional<Key> keyForRecord(const KeyRecord& record) {
  const std::uint16_t key = record.virtualKey;
  const std::uint32_t state = record.controlState;
  const bool ctrl = (state & (control::kLeftCtrl | control::kRightCtrl)) != 0;
  const bool alt = (state & (control::kLeftAlt | control::kRightAlt)) != 0;

  // 1.
  if (key == vk::kCancel) return plainKey(KeyKind::kBreak);
  if (key == vk::kPause) return plainKey(KeyKind::kPause);
  // 2.
  if (isModifierOrLock(key)) return std::nullopt;
  // 3.
  if (key >= vk::kF1 && key <= vk::kF12) {
    return Key{KeyKind::kFunction,
               static_cast<std::uint8_t>(key - vk::kF1 + 1)};
  }
  // 4.
  if (const std::optional<KeyKind> editing = editingKey(key)) {
    if (!ctrl && !alt) return plainKey(*editing);
    if (ctrl && !alt && *editing == KeyKind::kEnd) {
      return plainKey(KeyKind::kCtrlEnd);
    }
    return plainKey(KeyKind::kUnknown);
  }
  // 5.
  if (alt && !ctrl && isLetterOrDigitKey(key)) {
    const bool typedLetterOrDigit =
        (record.character >= '0' && record.character <= '9') ||
        (record.character >= 'a' && record.character <= 'z') ||
        (record.character >= 'A' && record.character <= 'Z');
    const bool shift = (state & control::kShift) != 0;
    std::uint8_t typed = static_cast<std::uint8_t>(key);
    if (typedLetterOrDigit) {
      typed = record.character;
    } else if (key >= 'A' && key <= 'Z' && !shift) {
      typed = static_cast<std::uint8_t>(key - 'A' + 'a');
    }
    return Key{KeyKind::kAlt, typed};
  }
  // 6.
  if (record.unmappable) return plainKey(KeyKind::kUnknown);
  if (record.character != 0) return typedByteKey(record.character);
  // Ctrl+C reaches a console in processed mode as the character 3, but some
  // consoles report it with no character: the key decides then.
  if (ctrl && !alt && key == 'C') return plainKey(KeyKind::kBreak);
  if (ctrl && !alt && key == 'S') return plainKey(KeyKind::kPause);
  switch (key) {
    case vk::kReturn:
      return plainKey(KeyKind::kEnter);
    case vk::kBack:
      return plainKey(KeyKind::kBackspace);
    case vk::kTab:
      return plainKey(KeyKind::kTab);
    case vk::kEscape:
      return plainKey(KeyKind::kEscape);
    default:
      return plainKey(KeyKind::kUnknown);
  }
}

}  // namespace drvlib::console
