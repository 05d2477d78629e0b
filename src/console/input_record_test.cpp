/*
 * Runs keyForRecord over tables of hand-built key records and compares what comes out with the
 * expected key, both kind and byte. A row is a RecordCase, put together with the small helpers,
 * and goes through the one parameterised test body; the three suites only group the rows by sort
 * of key. No console is opened and no state is kept between rows, so their order does not matter.
 */
#include "console/input_record.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace drvlib::console {
namespace {

// Short names for the state bits, to keep the table rows readable. kShift here is the bit of the
// control state, not the key code vk::kShift, although both have the value 16.
constexpr std::uint32_t kLeftCtrl = control::kLeftCtrl;
constexpr std::uint32_t kRightCtrl = control::kRightCtrl;
constexpr std::uint32_t kLeftAlt = control::kLeftAlt;
constexpr std::uint32_t kRightAlt = control::kRightAlt;
constexpr std::uint32_t kShift = control::kShift;
constexpr std::uint32_t kNumLock = control::kNumLock;
constexpr std::uint32_t kEnhanced = control::kEnhanced;

// An empty key means that the record must give no key at all, which differs from a key of kind
// kUnknown.
struct RecordCase {
  std::string what;
  KeyRecord record;
  std::optional<Key> key;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing row by its name instead
// of as raw bytes.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.what; }

// The test compares the byte as well, so the 0 demands that a key without a character leaves it 0.
Key plain(KeyKind kind) { return Key{kind, 0}; }
Key typed(char c) {
  return Key{KeyKind::kCharacter, static_cast<std::uint8_t>(c)};
}
// The default character 0 stands for a key that types nothing. unmappable stays false; the row
// that needs it true builds its KeyRecord directly.
KeyRecord rec(std::uint16_t virtualKey, std::uint32_t state = 0,
              std::uint8_t character = 0) {
  return KeyRecord{virtualKey, state, character, false};
}

class KeyRecordTranslation : public testing::TestWithParam<RecordCase> {};

TEST_P(KeyRecordTranslation, GivesTheKeyTheTerminalWouldGive) {
  const RecordCase& c = GetParam();
  const std::optional<Key> key = keyForRecord(c.record);
  // ASSERT rather than EXPECT: a mismatch has to end the test here, or an unexpected key would
  // make the lines below dereference an empty c.key.
  ASSERT_EQ(key.has_value(), c.key.has_value());
  if (key) {
    EXPECT_EQ(static_cast<int>(key->kind), static_cast<int>(c.key->kind));
    EXPECT_EQ(key->byte, c.key->byte);
  }
}

// The arrows and their like carry no character and are settled by key code and modifiers: right
// Ctrl+Shift+End has state 0x14, where Ctrl counts and Shift does not. Enter to Esc are settled by
// their character, and the last row reaches the fallback on the key code.
INSTANTIATE_TEST_SUITE_P(
    EditingKeys, KeyRecordTranslation,
    testing::Values(
        RecordCase{"Left", rec(vk::kLeft, kEnhanced), plain(KeyKind::kLeft)},
        RecordCase{"Right", rec(vk::kRight, kEnhanced), plain(KeyKind::kRight)},
        RecordCase{"Up", rec(vk::kUp), plain(KeyKind::kUp)},
        RecordCase{"Down", rec(vk::kDown), plain(KeyKind::kDown)},
        RecordCase{"Home", rec(vk::kHome), plain(KeyKind::kHome)},
        RecordCase{"End", rec(vk::kEnd), plain(KeyKind::kEnd)},
        RecordCase{"PgUp", rec(vk::kPrior), plain(KeyKind::kPageUp)},
        RecordCase{"PgDn", rec(vk::kNext), plain(KeyKind::kPageDown)},
        RecordCase{"Ins", rec(vk::kInsert), plain(KeyKind::kInsert)},
        RecordCase{"Del", rec(vk::kDelete), plain(KeyKind::kDelete)},
        // The keypad's keys with Num Lock off are the same keys.
        RecordCase{"keypad Home", rec(vk::kHome, 0), plain(KeyKind::kHome)},
        RecordCase{"Shift+Left is Left", rec(vk::kLeft, kShift),
                   plain(KeyKind::kLeft)},
        RecordCase{"Ctrl+End", rec(vk::kEnd, kLeftCtrl),
                   plain(KeyKind::kCtrlEnd)},
        RecordCase{"right Ctrl+Shift+End", rec(vk::kEnd, kRightCtrl | kShift),
                   plain(KeyKind::kCtrlEnd)},
        RecordCase{"Ctrl+Left", rec(vk::kLeft, kLeftCtrl),
                   plain(KeyKind::kUnknown)},
        RecordCase{"Alt+End", rec(vk::kEnd, kLeftAlt),
                   plain(KeyKind::kUnknown)},
        RecordCase{"Enter", rec(vk::kReturn, 0, 13), plain(KeyKind::kEnter)},
        RecordCase{"keypad Enter", rec(vk::kReturn, kEnhanced, 13),
                   plain(KeyKind::kEnter)},
        RecordCase{"Backspace", rec(vk::kBack, 0, 8),
                   plain(KeyKind::kBackspace)},
        RecordCase{"Tab", rec(vk::kTab, 0, 9), plain(KeyKind::kTab)},
        RecordCase{"Esc", rec(vk::kEscape, 0, 27), plain(KeyKind::kEscape)},
        RecordCase{"Enter with no character", rec(vk::kReturn),
                   plain(KeyKind::kEnter)}));

// The number comes from the distance to F1: 0x70 + 9 gives 10. F13 is 0x7C, just past the range,
// and with no character ends as unknown. Alt+q without a character takes its case from Shift, so
// 'Q' becomes 'q'.
INSTANTIATE_TEST_SUITE_P(
    FunctionAndAltKeys, KeyRecordTranslation,
    testing::Values(
        RecordCase{"F1", rec(vk::kF1), Key{KeyKind::kFunction, 1}},
        RecordCase{"F10", rec(vk::kF1 + 9), Key{KeyKind::kFunction, 10}},
        RecordCase{"F12", rec(vk::kF12), Key{KeyKind::kFunction, 12}},
        RecordCase{"Ctrl+F5 is F5", rec(vk::kF1 + 4, kLeftCtrl),
                   Key{KeyKind::kFunction, 5}},
        RecordCase{"F13 is unknown", rec(vk::kF12 + 1),
                   plain(KeyKind::kUnknown)},
        RecordCase{"Alt+x", rec('X', kLeftAlt, 'x'), Key{KeyKind::kAlt, 'x'}},
        RecordCase{"Alt+Shift+X", rec('X', kLeftAlt | kShift, 'X'),
                   Key{KeyKind::kAlt, 'X'}},
        RecordCase{"Alt+7", rec('7', kRightAlt, '7'), Key{KeyKind::kAlt, '7'}},
        RecordCase{"Alt+q with no character", rec('Q', kLeftAlt),
                   Key{KeyKind::kAlt, 'q'}},
        // AltGr is right Alt with left Ctrl: it types a character.
        RecordCase{"AltGr+Q types @", rec('Q', kRightAlt | kLeftCtrl, '@'),
                   typed('@')},
        RecordCase{"Alt+comma is no Alt key", rec(0xBC, kLeftAlt, ','),
                   typed(',')}));

// Ctrl+C and Ctrl+S come both with and without their character, as two separate branches handle
// them. Ctrl+Z stays character 26 here, whereas KeyDecoder turns that byte into kSuspend.
INSTANTIATE_TEST_SUITE_P(
    BreakPauseAndCharacters, KeyRecordTranslation,
    testing::Values(
        RecordCase{"Ctrl+C", rec('C', kLeftCtrl, 3), plain(KeyKind::kBreak)},
        RecordCase{"Ctrl+C with no character", rec('C', kRightCtrl),
                   plain(KeyKind::kBreak)},
        RecordCase{"Ctrl+Break", rec(vk::kCancel, kLeftCtrl | kEnhanced),
                   plain(KeyKind::kBreak)},
        RecordCase{"Pause", rec(vk::kPause), plain(KeyKind::kPause)},
        RecordCase{"Ctrl+S", rec('S', kLeftCtrl, 19), plain(KeyKind::kPause)},
        RecordCase{"Ctrl+S with no character", rec('S', kLeftCtrl),
                   plain(KeyKind::kPause)},
        RecordCase{"Ctrl+H is Backspace", rec('H', kLeftCtrl, 8),
                   plain(KeyKind::kBackspace)},
        RecordCase{"a", rec('A', 0, 'a'), typed('a')},
        RecordCase{"Shift+a", rec('A', kShift, 'A'), typed('A')},
        RecordCase{"blank", rec(0x20, 0, ' '), typed(' ')},
        RecordCase{"keypad 5 with Num Lock", rec(0x65, kNumLock, '5'),
                   typed('5')},
        RecordCase{"e acute in code page 850", rec(0xDE, 0, 0x82),
                   Key{KeyKind::kCharacter, 0x82}},
        RecordCase{"a character the code page lacks",
                   KeyRecord{0xDE, 0, 0, true}, plain(KeyKind::kUnknown)},
        RecordCase{"Ctrl+Z is a character", rec('Z', kLeftCtrl, 26),
                   Key{KeyKind::kCharacter, 26}},
        RecordCase{"Shift alone", rec(vk::kShift, kShift), std::nullopt},
        RecordCase{"Ctrl alone", rec(vk::kControl, kLeftCtrl), std::nullopt},
        RecordCase{"Alt alone", rec(vk::kMenu, kLeftAlt), std::nullopt},
        RecordCase{"Caps Lock", rec(vk::kCapital), std::nullopt},
        RecordCase{"Num Lock", rec(vk::kNumLock), std::nullopt},
        RecordCase{"Windows key", rec(vk::kLeftWindows), std::nullopt},
        RecordCase{"Apps key types nothing", rec(0x5D),
                   plain(KeyKind::kUnknown)}));

}  // namespace
}  // namespace drvlib::console
