/*
 * Feeds byte strings to a KeyDecoder and compares the keys that come out with an expected list. A
 * single parameterised body runs the table cases, each on a fresh decoder, and the suites group
 * those cases by terminal family or by kind of input. The body feeds the bytes one by one, checks
 * whether a sequence is left open, then calls timeout() as a reader would after a silence. A
 * separate test covers the timeout of an idle decoder. No real time passes, so the results do not
 * depend on the 50 ms wait.
 */
#include "console/key_decoder.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace drvlib::console {

// GoogleTest finds this by argument-dependent lookup, so it stands outside the unnamed namespace.
// The byte is cast to int because a uint8_t would be streamed as a character.
void PrintTo(const Key& key, std::ostream* os) {
  *os << "{kind " << static_cast<int>(key.kind) << ", byte "
      << static_cast<int>(key.byte) << "}";
}

namespace {

Key k(KeyKind kind, std::uint8_t byte = 0) { return Key{kind, byte}; }
Key ch(char c) {
  // Where char is signed, '\xe9' is negative; the cast brings it back to 233, the value the
  // decoder is fed.
  return Key{KeyKind::kCharacter, static_cast<std::uint8_t>(c)};
}
Key fn(std::uint8_t number) { return Key{KeyKind::kFunction, number}; }
Key alt(char c) { return Key{KeyKind::kAlt, static_cast<std::uint8_t>(c)}; }

const Key kUp = k(KeyKind::kUp);
const Key kDown = k(KeyKind::kDown);
const Key kLeft = k(KeyKind::kLeft);
const Key kRight = k(KeyKind::kRight);
const Key kHome = k(KeyKind::kHome);
const Key kEnd = k(KeyKind::kEnd);
const Key kIns = k(KeyKind::kInsert);
const Key kDel = k(KeyKind::kDelete);
const Key kPgUp = k(KeyKind::kPageUp);
const Key kPgDn = k(KeyKind::kPageDown);
const Key kCtrlEnd = k(KeyKind::kCtrlEnd);
const Key kEsc = k(KeyKind::kEscape);
const Key kUnknown = k(KeyKind::kUnknown);

struct DecodeCase {
  // Built from a string literal, so a zero byte would end the input early.
  std::string bytes;
  std::vector<Key> keys;
  // The last key comes only from the reader's timeout.
  bool needsTimeout = false;
};

// Shows the input in a failure message with unprintable bytes as hex without padding: ESC [ A
// prints as \x1b[A, a carriage return as \xd.
void PrintTo(const DecodeCase& c, std::ostream* os) {
  for (char b : c.bytes) {
    const auto byte = static_cast<unsigned char>(b);
    if (byte >= 0x20 && byte < 0x7F) {
      *os << b;
    } else {
      *os << "\\x" << std::hex << static_cast<int>(byte) << std::dec;
    }
  }
}

class KeyDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(KeyDecoding, GivesKeys) {
  const DecodeCase& c = GetParam();
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (char b : c.bytes) {
    if (auto key = decoder.feed(static_cast<std::uint8_t>(b))) {
      keys.push_back(*key);
    }
  }
  // This has to come before timeout(), which ends the open sequence and would hide a wrong state.
  EXPECT_EQ(decoder.pending(), c.needsTimeout);
  // Called even when nothing is pending: a stray key would then make the list too long and fail
  // the comparison below.
  if (auto key = decoder.timeout()) keys.push_back(*key);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(keys, c.keys);
}

// Control bytes without a key of their own, such as 0x01, and bytes above 0x7F come out as
// characters with their value unchanged.
INSTANTIATE_TEST_SUITE_P(
    Bytes, KeyDecoding,
    testing::Values(
        DecodeCase{"\r", {k(KeyKind::kEnter)}},
        DecodeCase{"\n", {k(KeyKind::kLineFeed)}},
        DecodeCase{"\x7f\b", {k(KeyKind::kBackspace), k(KeyKind::kBackspace)}},
        DecodeCase{"\t", {k(KeyKind::kTab)}},
        DecodeCase{"\x03", {k(KeyKind::kBreak)}},
        DecodeCase{"\x13", {k(KeyKind::kPause)}},
        // Ctrl+Z is the host's suspend key at the terminal.
        DecodeCase{"\x1a", {k(KeyKind::kSuspend)}},
        DecodeCase{"a\x01\x02 \xe9",
                   {ch('a'), ch('\x01'), ch('\x02'), ch(' '), ch('\xe9')}}));

// The second parameter is 1 plus the modifier bits: Shift 1, Alt 2, Ctrl 4. So 5 is Ctrl and 6 is
// Ctrl+Shift, both giving kCtrlEnd on End, while 3 is Alt and makes End unknown. Function keys
// drop the modifier: 15;5 is still F5. Their numbers have gaps, 15 being F5 but 17 F6, and 21 F10
// but 23 F11.
INSTANTIATE_TEST_SUITE_P(
    Xterm, KeyDecoding,
    testing::Values(
        DecodeCase{"\x1b[A\x1b[B\x1b[C\x1b[D", {kUp, kDown, kRight, kLeft}},
        DecodeCase{"\x1bOA\x1bOB\x1bOC\x1bOD", {kUp, kDown, kRight, kLeft}},
        DecodeCase{"\x1b[H\x1b[F\x1bOH\x1bOF", {kHome, kEnd, kHome, kEnd}},
        DecodeCase{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {kIns, kDel, kPgUp, kPgDn}},
        DecodeCase{"\x1bOP\x1bOQ\x1bOR\x1bOS", {fn(1), fn(2), fn(3), fn(4)}},
        DecodeCase{"\x1b[15~\x1b[17~\x1b[18~\x1b[19~",
                   {fn(5), fn(6), fn(7), fn(8)}},
        DecodeCase{"\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
                   {fn(9), fn(10), fn(11), fn(12)}},
        DecodeCase{"\x1b[1;5F", {kCtrlEnd}},
        DecodeCase{"\x1b[4;5~", {kCtrlEnd}}, DecodeCase{"\x1bO5F", {kCtrlEnd}},
        // Shift is of no account; other modified keys have no meaning.
        DecodeCase{"\x1b[1;2D\x1b[3;2~\x1b[1;2F", {kLeft, kDel, kEnd}},
        DecodeCase{"\x1b[1;5D\x1b[1;3F\x1b[1;5H\x1b[3;5~",
                   {kUnknown, kUnknown, kUnknown, kUnknown}},
        DecodeCase{"\x1b[1;6F", {kCtrlEnd}},
        DecodeCase{"\x1b[1;2P\x1b[15;5~", {fn(1), fn(5)}}));

// Home, End and F1 to F4 in their numbered form, which must give the same keys as the letter forms
// above.
INSTANTIATE_TEST_SUITE_P(
    Vt220, KeyDecoding,
    testing::Values(DecodeCase{"\x1b[1~\x1b[4~", {kHome, kEnd}},
                    DecodeCase{"\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
                               {fn(1), fn(2), fn(3), fn(4)}}));

// Here the final byte carries the modifier in place of ~: ^ is Ctrl, $ is Shift and @ is both.
// Thus 8^ and 8@ clear to the end, 8$ is plain End, and 7^ has no meaning.
INSTANTIATE_TEST_SUITE_P(
    Rxvt, KeyDecoding,
    testing::Values(
        DecodeCase{"\x1b[7~\x1b[8~", {kHome, kEnd}},
        DecodeCase{"\x1b[8^", {kCtrlEnd}}, DecodeCase{"\x1b[4^", {kCtrlEnd}},
        DecodeCase{"\x1b[7^\x1b[3^\x1b[1@", {kUnknown, kUnknown, kUnknown}},
        DecodeCase{"\x1b[8@", {kCtrlEnd}},
        DecodeCase{"\x1b[8$\x1b[2$", {kEnd, kIns}},
        DecodeCase{"\x1b[a\x1b[b\x1b[c\x1b[d", {kUp, kDown, kRight, kLeft}},
        DecodeCase{"\x1bOd", {kUnknown}},  // Ctrl+Left
        DecodeCase{"\x1b[11^\x1b[23$", {fn(1), fn(11)}},
        DecodeCase{"\x1b[25~\x1b[34~", {fn(13), fn(20)}}));

// The second [ must not end the sequence, or the letter after it would be typed as a character.
INSTANTIATE_TEST_SUITE_P(
    LinuxConsole, KeyDecoding,
    testing::Values(DecodeCase{"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
                               {fn(1), fn(2), fn(3), fn(4), fn(5)}},
                    DecodeCase{"\x1b[1~\x1b[4~\x1b[G", {kHome, kEnd, kUnknown}},
                    DecodeCase{"\x1b[[Z", {kUnknown}}));

// Most of these finals lie 0x40 above the character they type: p is 0x70 and gives 0x30, the digit
// 0. X breaks the pattern and gives the equals sign.
INSTANTIATE_TEST_SUITE_P(
    Keypad, KeyDecoding,
    testing::Values(DecodeCase{"\x1bOM", {k(KeyKind::kEnter)}},
                    DecodeCase{"\x1bOp\x1bOy\x1bOk\x1bOn\x1bOX",
                               {ch('0'), ch('9'), ch('+'), ch('.'), ch('=')}}));

// The literal is split before 7 because a hex escape takes in every hex digit that follows, so
// \x1b7 would be read as one number.
INSTANTIATE_TEST_SUITE_P(
    Alt, KeyDecoding,
    testing::Values(DecodeCase{"\x1bx\x1bZ\x1b"
                               "7",
                               {alt('x'), alt('Z'), alt('7')}},
                    DecodeCase{"\x1b.\x1b\r", {kUnknown, kUnknown}},
                    // Break and pause are never lost behind an ESC.
                    DecodeCase{"\x1b\x03\x1b\x13",
                               {k(KeyKind::kBreak), k(KeyKind::kPause)}},
                    DecodeCase{"\x1bO", {alt('O')}, true}));

// feed() returns at most one key, so a second ESC delivers the first as Esc and itself stays
// pending. It may then open a sequence, as in ESC ESC [ A, or wait for the timeout.
INSTANTIATE_TEST_SUITE_P(
    LoneEscape, KeyDecoding,
    testing::Values(DecodeCase{"\x1b", {kEsc}, true},
                    DecodeCase{"\x1b\x1b[A", {kEsc, kUp}},
                    DecodeCase{"\x1b\x1b", {kEsc, kEsc}, true},
                    DecodeCase{"a\x1b", {ch('a'), kEsc}, true}));

// A sequence that is not understood yields one unknown key, and its bytes are not typed as text.
// Five parameters exceed the four the decoder holds, and the colon is no separator here. ESC [ 2 A
// is unknown although ESC [ A is Up.
INSTANTIATE_TEST_SUITE_P(
    NotRecognised, KeyDecoding,
    testing::Values(
        DecodeCase{"\x1b[99~\x1b[200~", {kUnknown, kUnknown}},
        DecodeCase{"\x1b[?1;2c\x1b[Z\x1b[2A", {kUnknown, kUnknown, kUnknown}},
        DecodeCase{"\x1b[1;2;3;4;5A", {kUnknown}},
        DecodeCase{"\x1b[1:5F", {kUnknown}},
        DecodeCase{"\x1b[", {kUnknown}, true},
        DecodeCase{"\x1b[1;", {kUnknown}, true},
        DecodeCase{"\x1b[[", {kUnknown}, true},
        // A runaway sequence ends after 16 bytes; decoding resumes.
        DecodeCase{"\x1b[1111111111111111A", {kUnknown, ch('A')}},
        // What follows a sequence is decoded afresh.
        DecodeCase{"\x1b[Aa\x1b[3~b", {kUp, ch('a'), kDel, ch('b')}}));

// A control byte cannot belong to a sequence: the cut-off sequence is
// dropped and the byte counts as the key it types.
INSTANTIATE_TEST_SUITE_P(
    CutOff, KeyDecoding,
    testing::Values(DecodeCase{"\x1b[1\r", {k(KeyKind::kEnter)}},
                    DecodeCase{"\x1b[\x03", {k(KeyKind::kBreak)}},
                    DecodeCase{"\x1b[1\x1b[B", {kDown}},
                    DecodeCase{"\x1bO\x7f", {k(KeyKind::kBackspace)}},
                    DecodeCase{"\x1b[[\xe9", {ch('\xe9')}}));

// Idle is tested both on a new decoder and after a completed key, since a plain character must
// leave no sequence open.
TEST(KeyDecoder, TimeoutWithoutSequenceGivesNothing) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decoder.timeout(), std::nullopt);
  ASSERT_EQ(decoder.feed('q'), ch('q'));
  EXPECT_EQ(decoder.timeout(), std::nullopt);
}

}  // namespace
}  // namespace drvlib::console
