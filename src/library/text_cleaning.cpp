#include "library/text_cleaning.hpp"

#include "failure/break_check.hpp"

namespace drvlib::library {

namespace {

constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kLastPrintable = 0x7E;
// The byte that a long text shows as a separator, " . ".
constexpr std::uint8_t kSeparatorByte = 0x15;

}  // namespace

void cleanText(std::span<const std::uint8_t> field, TextForm form,
               std::string& out) {
  // clear() keeps the capacity, so a string reused from entry to entry stops
  // allocating once it has held the longest form (120 characters).
  out.clear();
  for (const std::uint8_t byte : field) {
    checkBreak();
    // The tests are made in this order; a NUL does not end the text, and no
    // code page is applied: every byte above 0x7E becomes a space.
    if (byte >= kFirstPrintable && byte <= kLastPrintable) {
      out.push_back(static_cast<char>(byte));
    } else if (form == TextForm::kLong && byte == kSeparatorByte) {
      out.append(" . ");
    } else {
      out.push_back(' ');
    }
  }
}

}  // namespace drvlib::library
