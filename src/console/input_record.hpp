// The keys of a Windows console, as a pure function: a console reports each
// key press as an input record with a virtual key code, the state of the
// control keys and the character typed (already in the console's code page
// here), and this turns one such record into the key the line editing sees,
// with the same meaning as the bytes and escape sequences of a terminal.
// Nothing here needs the Windows headers: the codes are the console's own,
// fixed numbers.
#pragma once

#include <cstdint>
#include <optional>

#include "console/key.hpp"

namespace drvlib::console {

// Virtual key codes of the keys the line editing knows.
namespace vk {
inline constexpr std::uint16_t kBack = 0x08;
inline constexpr std::uint16_t kTab = 0x09;
inline constexpr std::uint16_t kReturn = 0x0D;
inline constexpr std::uint16_t kShift = 0x10;
inline constexpr std::uint16_t kControl = 0x11;
inline constexpr std::uint16_t kMenu = 0x12;  // Alt
inline constexpr std::uint16_t kPause = 0x13;
inline constexpr std::uint16_t kCapital = 0x14;
inline constexpr std::uint16_t kCancel = 0x03;  // Ctrl+Break
inline constexpr std::uint16_t kEscape = 0x1B;
inline constexpr std::uint16_t kPrior = 0x21;  // PgUp
inline constexpr std::uint16_t kNext = 0x22;   // PgDn
inline constexpr std::uint16_t kEnd = 0x23;
inline constexpr std::uint16_t kHome = 0x24;
inline constexpr std::uint16_t kLeft = 0x25;
inline constexpr std::uint16_t kUp = 0x26;
inline constexpr std::uint16_t kRight = 0x27;
inline constexpr std::uint16_t kDown = 0x28;
inline constexpr std::uint16_t kInsert = 0x2D;
inline constexpr std::uint16_t kDelete = 0x2E;
inline constexpr std::uint16_t kLeftWindows = 0x5B;
inline constexpr std::uint16_t kRightWindows = 0x5C;
inline constexpr std::uint16_t kF1 = 0x70;
inline constexpr std::uint16_t kF12 = 0x7B;
inline constexpr std::uint16_t kNumLock = 0x90;
inline constexpr std::uint16_t kScroll = 0x91;
inline constexpr std::uint16_t kLeftShift = 0xA0;  // ..0xA5, the right Alt
inline constexpr std::uint16_t kRightMenu = 0xA5;
}  // namespace vk

// The control-key state bits of a key record.
namespace control {
inline constexpr std::uint32_t kRightAlt = 0x0001;
inline constexpr std::uint32_t kLeftAlt = 0x0002;
inline constexpr std::uint32_t kRightCtrl = 0x0004;
inline constexpr std::uint32_t kLeftCtrl = 0x0008;
inline constexpr std::uint32_t kShift = 0x0010;
inline constexpr std::uint32_t kNumLock = 0x0020;
inline constexpr std::uint32_t kScrollLock = 0x0040;
inline constexpr std::uint32_t kCapsLock = 0x0080;
inline constexpr std::uint32_t kEnhanced = 0x0100;
}  // namespace control

struct KeyRecord {
  std::uint16_t virtualKey = 0;
  std::uint32_t controlState = 0;
  // The character the key typed in the console's code page, 0 for none.
  std::uint8_t character = 0;
  // The key typed a character that the code page cannot hold.
  bool unmappable = false;
};

// The key of one key-down record; nothing for a key that types nothing on
// its own (Shift, Ctrl, Alt, the lock keys, the Windows keys).
std::optional<Key> keyForRecord(const KeyRecord& record);

}  // namespace drvlib::console
