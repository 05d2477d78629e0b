// The forms decoded:
//   ESC [ A..D, ESC O A..D        Up, Down, Right, Left (normal and
//                                 application cursor mode)
//   ESC [ H / F, ESC O H / F      Home, End
//   ESC [ n ~                     1 or 7 Home, 2 Ins, 3 Del, 4 or 8 End,
//                                 5 PgUp, 6 PgDn, 11..15 F1..F5,
//                                 17..21 F6..F10, 23..26 F11..F14,
//                                 28, 29 F15, F16, 31..34 F17..F20
//   ESC [ [ A..E                  F1..F5 of the Linux console
//   ESC O P..S, ESC [ 1 ; m P..S  F1..F4
//   ESC [ 1 ; m X, ESC [ n ; m ~  xterm with modifier m = 1 + (1 Shift,
//                                 2 Alt, 4 Ctrl, 8 Meta): Ctrl+End is
//                                 ESC [ 1 ; 5 F or ESC [ 4 ; 5 ~
//   ESC [ n ^ / $ / @             rxvt with Ctrl / Shift / Ctrl+Shift:
//                                 Ctrl+End is ESC [ 8 ^ (or ESC [ 4 ^)
//   ESC [ a..d                    rxvt Shift with the arrows
//   ESC O M, X, j..y              the keypad in application mode: Enter, and
//                                 the characters = * + , - . / 0..9
//   ESC x                         Alt+x for a letter or digit x
// Shift is of no account: Shift+Left is Left, Ctrl+Shift+End is Ctrl+End.
// A function key stays the function key whatever the modifiers. Ctrl+End is
// the one modified key with an editing meaning; every other modified key is
// unknown.
#include "console/key_decoder.hpp"

#include <algorithm>

namespace drvlib::console {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
// A sequence longer than this is garbage (pasted text, say), not a key.
constexpr std::size_t kMaxSequenceLength = 16;
constexpr unsigned kMaxParameterValue = 9999;

constexpr unsigned kModifierShift = 1;
constexpr unsigned kModifierCtrl = 4;

Key functionKey(unsigned number) {
  return Key{KeyKind::kFunction, static_cast<std::uint8_t>(number)};
}
const Key kUnknownKey = plainKey(KeyKind::kUnknown);

// A byte typed on its own; Ctrl+Z is the host's suspend key.
Key byteKey(std::uint8_t byte) {
  if (byte == 26) return plainKey(KeyKind::kSuspend);
  return typedByteKey(byte);
}

bool isLetterOrDigit(std::uint8_t byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
         (byte >= 'A' && byte <= 'Z');
}

// `modifier` as xterm sends it: 0 or 1 for none, else 1 + the modifier bits.
Key withModifier(Key key, unsigned modifier) {
  if (key.kind == KeyKind::kFunction || key.kind == KeyKind::kUnknown) {
    return key;
  }
  const unsigned bits = (modifier <= 1 ? 0 : modifier - 1) & ~kModifierShift;
  if (bits == 0) return key;
  if (bits == kModifierCtrl && key.kind == KeyKind::kEnd) {
    return plainKey(KeyKind::kCtrlEnd);
  }
  return kUnknownKey;
}

// The key of ESC [ n ~ and of rxvt's ESC [ n ^ / $ / @.
Key numberedKey(unsigned number) {
  switch (number) {
    case 1:
    case 7:
      return plainKey(KeyKind::kHome);
    case 2:
      return plainKey(KeyKind::kInsert);
    case 3:
      return plainKey(KeyKind::kDelete);
    case 4:
    case 8:
      return plainKey(KeyKind::kEnd);
    case 5:
      return plainKey(KeyKind::kPageUp);
    case 6:
      return plainKey(KeyKind::kPageDown);
    default:
      break;
  }
  if (number >= 11 && number <= 15) return functionKey(number - 10);
  if (number >= 17 && number <= 21) return functionKey(number - 11);
  if (number >= 23 && number <= 26) return functionKey(number - 12);
  if (number >= 28 && number <= 29) return functionKey(number - 13);
  if (number >= 31 && number <= 34) return functionKey(number - 14);
  return kUnknownKey;
}

// The key of a final letter shared by ESC [ and ESC O.
Key letterKey(std::uint8_t final) {
  switch (final) {
    case 'A':
      return plainKey(KeyKind::kUp);
    case 'B':
      return plainKey(KeyKind::kDown);
    case 'C':
      return plainKey(KeyKind::kRight);
    case 'D':
      return plainKey(KeyKind::kLeft);
    case 'H':
      return plainKey(KeyKind::kHome);
    case 'F':
      return plainKey(KeyKind::kEnd);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return functionKey(static_cast<unsigned>(final - 'P') + 1);
    default:
      return kUnknownKey;
  }
}

}  // namespace

std::optional<Key> KeyDecoder::feed(std::uint8_t byte) {
  switch (state_) {
    case State::kGround:
      if (byte == kEsc) {
        startSequence(State::kEscape);
        return std::nullopt;
      }
      return byteKey(byte);
    case State::kEscape:
      if (byte == '[') {
        startSequence(State::kCsi);
        return std::nullopt;
      }
      if (byte == 'O') {
        startSequence(State::kSs3);
        return std::nullopt;
      }
      // ESC ESC: the first was the Esc key, the second may begin a sequence.
      if (byte == kEsc) return plainKey(KeyKind::kEscape);
      state_ = State::kGround;
      if (isLetterOrDigit(byte)) return Key{KeyKind::kAlt, byte};
      {
        // Break, pause and suspend act whatever the modifier, so that they
        // are never swallowed by an ESC typed just before.
        const Key key = byteKey(byte);
        if (key.kind == KeyKind::kBreak || key.kind == KeyKind::kPause ||
            key.kind == KeyKind::kSuspend) {
          return key;
        }
      }
      return kUnknownKey;
    case State::kCsi:
    case State::kSs3:
    case State::kLinuxFunction:
      return feedSequence(byte);
  }
  return std::nullopt;
}

std::optional<Key> KeyDecoder::feedSequence(std::uint8_t byte) {
  // A control byte or a byte above 126 cannot belong to a sequence: the
  // sequence was cut off, and the byte is a key of its own.
  if (byte < 0x20 || byte >= 0x7F) {
    state_ = State::kGround;
    return feed(byte);
  }
  ++length_;
  if (state_ == State::kLinuxFunction) {
    state_ = State::kGround;
    if (byte >= 'A' && byte <= 'E') {
      return functionKey(static_cast<unsigned>(byte - 'A') + 1);
    }
    return kUnknownKey;
  }
  if (state_ == State::kCsi && length_ == 1 && byte == '[') {
    state_ = State::kLinuxFunction;
    return std::nullopt;
  }
  if (byte >= '0' && byte <= '9') {
    if (parameterCount_ == 0) parameterCount_ = 1;
    unsigned& value = parameters_[parameterCount_ - 1];
    value = std::min(value * 10 + static_cast<unsigned>(byte - '0'),
                     kMaxParameterValue);
  } else if (byte == ';') {
    if (parameterCount_ == 0) parameterCount_ = 1;
    if (parameterCount_ == kMaxParameters) {
      malformed_ = true;
    } else {
      ++parameterCount_;
    }
  } else if (byte < 0x40 && !(state_ == State::kCsi && byte == '$')) {
    // A private marker or a sub-parameter (0x3A..0x3F), or an intermediate
    // byte: not a key.
    malformed_ = true;
  } else {
    // The final byte; rxvt's '$' (Shift) counts as one.
    const bool csi = state_ == State::kCsi;
    state_ = State::kGround;
    if (malformed_) return kUnknownKey;
    return csi ? finishCsi(byte) : finishSs3(byte);
  }
  if (length_ >= kMaxSequenceLength) {
    state_ = State::kGround;
    return kUnknownKey;
  }
  return std::nullopt;
}

Key KeyDecoder::finishCsi(std::uint8_t final) const {
  const unsigned first = parameters_[0];
  const unsigned modifier = parameters_[1];
  switch (final) {
    case '~':
      return withModifier(numberedKey(first), modifier);
    case '^':  // rxvt: Ctrl
      return withModifier(numberedKey(first), 1 + kModifierCtrl);
    case '$':  // rxvt: Shift
      return withModifier(numberedKey(first), 1 + kModifierShift);
    case '@':  // rxvt: Ctrl+Shift
      return withModifier(numberedKey(first),
                          1 + kModifierCtrl + kModifierShift);
    case 'a':  // rxvt: Shift with the arrows
    case 'b':
    case 'c':
    case 'd':
      if (parameterCount_ != 0) return kUnknownKey;
      return letterKey(static_cast<std::uint8_t>(final - 'a' + 'A'));
    default:
      // A letter key carries no number but 1, before its modifier.
      if (first > 1) return kUnknownKey;
      return withModifier(letterKey(final), modifier);
  }
}

Key KeyDecoder::finishSs3(std::uint8_t final) const {
  // Some terminals send the modifier alone: ESC O 5 F.
  const unsigned modifier =
      parameterCount_ == 0 ? 0 : parameters_[parameterCount_ - 1];
  if (final == 'M') return plainKey(KeyKind::kEnter);
  if (final == 'X') return Key{KeyKind::kCharacter, '='};
  if (final >= 'j' && final <= 'y') {
    static constexpr char kKeypad[] = "*+,-./0123456789";
    return Key{KeyKind::kCharacter,
               static_cast<std::uint8_t>(kKeypad[final - 'j'])};
  }
  return withModifier(letterKey(final), modifier);
}

std::optional<Key> KeyDecoder::timeout() {
  const State state = state_;
  const std::size_t length = length_;
  state_ = State::kGround;
  switch (state) {
    case State::kGround:
      return std::nullopt;
    case State::kEscape:
      return plainKey(KeyKind::kEscape);
    case State::kSs3:
      if (length == 0) return Key{KeyKind::kAlt, 'O'};
      return kUnknownKey;
    case State::kCsi:
    case State::kLinuxFunction:
      return kUnknownKey;
  }
  return std::nullopt;
}

void KeyDecoder::startSequence(State state) {
  state_ = state;
  parameters_ = {};
  parameterCount_ = 0;
  malformed_ = false;
  length_ = 0;
}

}  // namespace drvlib::console
