#include "output/line_format.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "text/ascii_text.hpp"

namespace drvlib::output {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kNumberFieldWidth = 3;
// Enough for "%-2147483648".
constexpr std::size_t kMostNumberChars = 12;

// The count of decimal digits of `magnitude`.
std::size_t decimalCount(std::uint32_t magnitude) {
  static constexpr std::array<std::uint32_t, 10> kPowers = {
      1,      10,      100,      1000,      10000,
      100000, 1000000, 10000000, 100000000, 1000000000};
  // 1233 / 4096 is just above log10(2): from the count of bits, the count
  // of digits or one more, which the power of ten settles.
  constexpr unsigned kLog10Of2Scaled = 1233;
  constexpr unsigned kLog10Of2Shift = 12;
  // The lowest bit set changes no count (no power of ten above 1 is odd)
  // and gives 0 its one digit.
  const std::uint32_t odd = magnitude | 1U;
  const auto guess = static_cast<std::size_t>(
      (static_cast<unsigned>(std::bit_width(odd)) * kLog10Of2Scaled) >>
      kLog10Of2Shift);
  return guess + (odd >= kPowers[guess] ? 1 : 0);
}

// The magnitude unsigned, so that the most negative value has one too.
std::uint32_t magnitudeOf(std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  return value < 0 ? 0U - bits : bits;
}

// The decimal text of `value` written at `at`, two digits at a time from
// its end; gives the end.
char* putDecimal(char* at, std::int32_t value) {
  static constexpr char kPairs[] =
      "0001020304050607080910111213141516171819"
      "2021222324252627282930313233343536373839"
      "4041424344454647484950515253545556575859"
      "6061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  std::uint32_t magnitude = magnitudeOf(value);
  if (value < 0) *at++ = '-';
  char* const end = at + decimalCount(magnitude);
  char* next = end;
  while (magnitude >= 100) {
    const std::size_t pair = std::size_t{magnitude % 100} * 2;
    magnitude /= 100;
    *--next = kPairs[pair + 1];
    *--next = kPairs[pair];
  }
  if (magnitude >= 10) {
    const std::size_t pair = std::size_t{magnitude} * 2;
    *--next = kPairs[pair + 1];
    *--next = kPairs[pair];
  } else {
    *--next = static_cast<char>('0' + magnitude);
  }
  return end;
}

char* putNumberField(char* at, std::int32_t value) {
  const std::size_t size = (value < 0 ? std::size_t{1} : std::size_t{0}) +
                           decimalCount(magnitudeOf(value));
  if (size <= kNumberFieldWidth) {
    for (std::size_t i = 0; i < kNumberFieldWidth; ++i) at[i] = ' ';
    return putDecimal(at + (kNumberFieldWidth - size), value);
  }
  // The field does not cut: a marker shows that it overflowed, and the
  // rest of the line moves right.
  *at = '%';
  return putDecimal(at + 1, value);
}

char* putHex(char* at, std::uint32_t value) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  constexpr int kHexDigitBits = 4;
  const auto count = static_cast<std::size_t>(
      (std::bit_width(value | 1U) + kHexDigitBits - 1) / kHexDigitBits);
  for (std::size_t i = count; i-- > 0;) {
    at[i] = kHexDigits[value & 0xFU];
    value >>= kHexDigitBits;
  }
  return at + count;
}

// A number put straight into a LineCursor's storage, or through a small
// buffer onto a string.
template <typename Out, typename Put>
void appendPut(Out& out, Put put) {
  if constexpr (std::is_same_v<Out, LineCursor>) {
    out.at = put(out.at);
  } else {
    std::array<char, kMostNumberChars> buffer{};
    const char* const end = put(buffer.data());
    out.append(std::string_view(buffer.data(),
                                static_cast<std::size_t>(end - buffer.data())));
  }
}

template <typename Out>
void appendNumberFieldTo(Out& out, std::int32_t value) {
  appendPut(out, [value](char* at) { return putNumberField(at, value); });
}

template <typename Out>
void appendDecimalTextTo(Out& out, std::int32_t value) {
  appendPut(out, [value](char* at) { return putDecimal(at, value); });
}

template <typename Out>
void appendHexTextTo(Out& out, std::uint32_t value) {
  appendPut(out, [value](char* at) { return putHex(at, value); });
}

// The pieces every entry line starts with: "### & &" for the number, the
// target directory (whole) and the driver name (all 8 characters).
template <typename Out>
void appendEntryStart(Out& out, const EntryLineData& data) {
  appendNumberFieldTo(out, data.entryNumber);
  out.push_back(' ');
  out.append(data.targetDir);
  out.push_back(' ');
  out.append(data.cleanName);
}

// " &" then the line end: the space is written even when the trimmed long
// text is empty, so such a line ends in a space.
template <typename Out>
void appendLongTextAndEnd(Out& out, const EntryLineData& data) {
  out.push_back(' ');
  out.append(text::trimTrailingBlanks(data.cleanLong));
  out.append(kLineEnd);
}

}  // namespace

void appendNumberField(std::string& out, std::int32_t value) {
  appendNumberFieldTo(out, value);
}

void appendDecimalText(std::string& out, std::int32_t value) {
  appendDecimalTextTo(out, value);
}

void appendHexText(std::string& out, std::uint32_t value) {
  appendHexTextTo(out, value);
}

template <typename Out>
void formatCountLine(Out& out, std::int32_t entryCount,
                     std::string_view libraryName) {
  // "### " (the number and one space), then a text that starts with a
  // space of its own: two spaces before "drivers".
  appendNumberFieldTo(out, entryCount);
  out.push_back(' ');
  out.append(" drivers in the library ");
  out.append(libraryName);
  out.append(kLineEnd);
}

template <typename Out>
void formatEntryLine(Out& out, const EntryLineData& data) {
  appendEntryStart(out, data);
  out.push_back(' ');
  out.append(data.cleanShort);
  appendLongTextAndEnd(out, data);
}

template <typename Out>
void formatCommaLine(Out& out, const EntryLineData& data) {
  // Nothing is escaped: a quote or comma inside a text is written as it is.
  constexpr std::string_view kBetweenFields = "\",\"";
  out.push_back('"');
  appendDecimalTextTo(out, data.entryNumber);
  out.append(kBetweenFields);
  out.append(text::trimTrailingBlanks(data.targetDir));
  out.append(kBetweenFields);
  out.append(text::trimTrailingBlanks(data.cleanName));
  out.append(kBetweenFields);
  out.append(text::trimTrailingBlanks(data.cleanShort));
  out.append(kBetweenFields);
  out.append(text::trimTrailingBlanks(data.cleanLong));
  out.push_back('"');
  out.append(kLineEnd);
}

template <typename Out>
void formatDebugLine(Out& out, const EntryLineData& data,
                     std::int32_t bodyOffset, std::int16_t driverLength,
                     std::int64_t bodyEnd) {
  appendEntryStart(out, data);
  out.push_back(' ');
  // A negative offset shows as its two's complement, eight digits.
  appendHexTextTo(out, static_cast<std::uint32_t>(bodyOffset));
  out.push_back(' ');
  // The length is shown as the field's 16 bits: FF FF gives FFFF.
  appendHexTextTo(out, static_cast<std::uint16_t>(driverLength));
  out.push_back(' ');
  // The end is exact in 64 bits but shown in 32. When it falls outside the
  // signed 32-bit range (an offset near either end of that range), its low
  // 32 bits are shown, the wrap-around that a 32-bit sum would give. That
  // case has no settled form; this one was chosen.
  appendHexTextTo(out, static_cast<std::uint32_t>(bodyEnd));
  out.push_back(' ');
  out.append(data.cleanShort);
  appendLongTextAndEnd(out, data);
}

template <typename Out>
void formatListingEnd(Out& out) {
  out.append(kLineEnd);
}

// The two kinds of line buffer.
template void formatCountLine(std::string&, std::int32_t, std::string_view);
template void formatCountLine(LineCursor&, std::int32_t, std::string_view);
template void formatEntryLine(std::string&, const EntryLineData&);
template void formatEntryLine(LineCursor&, const EntryLineData&);
template void formatCommaLine(std::string&, const EntryLineData&);
template void formatCommaLine(LineCursor&, const EntryLineData&);
template void formatDebugLine(std::string&, const EntryLineData&, std::int32_t,
                              std::int16_t, std::int64_t);
template void formatDebugLine(LineCursor&, const EntryLineData&, std::int32_t,
                              std::int16_t, std::int64_t);
template void formatListingEnd(std::string&);
template void formatListingEnd(LineCursor&);

}  // namespace drvlib::output
