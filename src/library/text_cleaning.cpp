#include "library/text_cleaning.hpp"

#include <array>
#include <cstddef>
#include <cstring>

#include "breaks/break_check.hpp"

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

constexpr std::uint64_t kEachByte = 0x0101010101010101U;
constexpr std::uint64_t kHighBits = 0x8080808080808080U;

// The same for eight bytes at once, each byte on its own (no carry crosses
// from one to the next, so the order of the bytes in the word does not
// matter). Adding 0x60 to the low seven bits reaches bit 7 from 0x20 up;
// adding 1 reaches it at 0x7F alone; a byte with bit 7 set is never kept.
// The result has bit 7 set in each byte that shows as itself.
std::uint64_t keptBits(std::uint64_t word) {
  const std::uint64_t low = word & ~kHighBits;
  const std::uint64_t fromFirst = (low + (0x80 - kFirstPrintable) * kEachByte);
  const std::uint64_t pastLast = (low + (0x7F - kLastPrintable) * kEachByte);
  return fromFirst & ~pastLast & ~word & kHighBits;
}

// The eight bytes as shown, the kept ones from keptBits.
std::uint64_t shownWord(std::uint64_t word, std::uint64_t kept) {
  const std::uint64_t keep = (kept >> 7) * 0xFFU;
  return (word & keep) | (std::uint64_t{' '} * kEachByte & ~keep);
}

// Whether one of the eight bytes is `byte`.
bool holdsByte(std::uint64_t word, std::uint8_t byte) {
  const std::uint64_t apart = word ^ (byte * kEachByte);
  return ((apart - kEachByte) & ~apart & kHighBits) != 0;
}

}  // namespace

std::size_t cleanTextInto(std::span<const std::uint8_t> field, TextForm form,
                          char* out) {
  // One break check for the field: its bytes take no time worth one each.
  checkBreak();
  // Eight bytes at a time where no separator is among them.
  const bool separators = form == TextForm::kLong;
  char* next = out;
  const std::uint8_t* from = field.data();
  const std::uint8_t* const end = from + field.size();
  auto cleanOne = [&](std::uint8_t byte) {
    if (separators && byte == kSeparatorByte) {
      *next++ = ' ';
      *next++ = '.';
      *next++ = ' ';
    } else {
      *next++ = kShown[byte];
    }
  };
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  while (static_cast<std::size_t>(end - from) >= kWord) {
    std::uint64_t word = 0;
    std::memcpy(&word, from, kWord);
    // Eight printable bytes (the common case) hold no separator either.
    const std::uint64_t kept = keptBits(word);
    if (kept != kHighBits && separators && holdsByte(word, kSeparatorByte)) {
      for (std::size_t i = 0; i < kWord; ++i) cleanOne(from[i]);
    } else {
      if (kept != kHighBits) word = shownWord(word, kept);
      std::memcpy(next, &word, kWord);
      next += kWord;
    }
    from += kWord;
  }
  while (from < end) cleanOne(*from++);
  return static_cast<std::size_t>(next - out);
}

void cleanText(std::span<const std::uint8_t> field, TextForm form,
               std::string& out) {
  // The storage is reused from entry to entry, so a string that has held
  // the longest form (120 characters) allocates no more; the string is cut
  // to what was written.
  out.resize(form == TextForm::kLong ? 3 * field.size() : field.size());
  out.resize(cleanTextInto(field, form, out.data()));
}

}  // namespace drvlib::library
