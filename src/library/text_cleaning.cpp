#include "library/text_cleaning.hpp"

#include <array>
#include <cstddef>

#include "failure/break_check.hpp"

namespace drvlib::library {

namespace {

constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kLastPrintable = 0x7E;
// The byte that a long text shows as a separator, " . ".
constexpr std::uint8_t kSeparatorByte = 0x15;

}  // namespace

namespace {

// What each byte shows as: bytes 0x20..0x7E themselves, every other byte a
// space (no code page is applied; a NUL does not end the text).
constexpr std::array<char, 256> kShown = [] {
  std::array<char, 256> shown{};
  for (std::size_t byte = 0; byte < shown.size(); ++byte) {
    shown[byte] = byte >= kFirstPrintable && byte <= kLastPrintable
                      ? static_cast<char>(byte)
                      : ' ';
  }
  return shown;
}();

}  // namespace

void cleanText(std::span<const std::uint8_t> field, TextForm form,
               std::string& out) {
  // One break check for the field: its bytes take no time worth one each.
  checkBreak();
  // The storage is reused from entry to entry, so a string that has held
  // the longest form (120 characters) allocates no more; the bytes go in
  // through a pointer, and the string is cut to what was written.
  const bool separators = form == TextForm::kLong;
  out.resize(separators ? 3 * field.size() : field.size());
  char* next = out.data();
  for (const std::uint8_t byte : field) {
    if (separators && byte == kSeparatorByte) {
      *next++ = ' ';
      *next++ = '.';
      *next++ = ' ';
    } else {
      *next++ = kShown[byte];
    }
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
}

}  // namespace drvlib::library
