// Decoding the bytes a terminal sends into keys: single bytes, and the escape
// sequences of the xterm, VT220, rxvt and Linux-console families for the
// cursor and editing keys, the function keys and Alt with a key.
//
// A lone ESC cannot be told from the start of a sequence by its byte alone:
// the reader waits briefly (about 50 ms) for a further byte while `pending()`
// holds, and calls `timeout()` when none came.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/key.hpp"

namespace drvlib::console {

class KeyDecoder {
 public:
  // Takes the next byte; gives a key when the byte completes one.
  std::optional<Key> feed(std::uint8_t byte);

  // No byte followed in time: a lone ESC is the Esc key, ESC O is Alt+O, and
  // any other sequence begun is unknown. Nothing when no sequence is pending.
  std::optional<Key> timeout();

  // A sequence has begun and is not complete yet.
  bool pending() const { return state_ != State::kGround; }

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,        // after ESC
    kCsi,           // after ESC [
    kSs3,           // after ESC O
    kLinuxFunction  // after ESC [ [
  };
  static constexpr std::size_t kMaxParameters = 4;

  std::optional<Key> feedSequence(std::uint8_t byte);
  Key finishCsi(std::uint8_t final) const;
  Key finishSs3(std::uint8_t final) const;
  void startSequence(State state);

  State state_ = State::kGround;
  std::array<unsigned, kMaxParameters> parameters_{};
  std::size_t parameterCount_ = 0;  // parameters begun, at most the maximum
  bool malformed_ = false;  // a private marker, intermediate or excess part
  std::size_t length_ = 0;  // bytes after the introducer
};

}  // namespace drvlib::console
