// The floor's line formatting: numbers, hex and cleaned texts written
// straight into a block buffer, with no temporary strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace floor_format {

// Copies the text and returns the position just past it, so calls chain by passing each result on
// as the next `out`. Nothing is terminated and no room is checked: the caller's buffer must hold
// the whole line.
inline char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Digits are produced from the lowest up, filling the array backwards; twelve places hold the
// longest value, -2147483648, which takes eleven.
inline char* putDecimal(char* out, std::int32_t value) {
  char digits[12];
  char* start = digits + sizeof digits;
  const bool negative = value < 0;
  // Widened before the sign is turned, because -2147483648 has no positive counterpart in 32 bits.
  std::int64_t magnitude = negative ? -static_cast<std::int64_t>(value) : value;
  do {
    *--start = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--start = '-';
  return put(out,
             {start, static_cast<std::size_t>(digits + sizeof digits - start)});
}

// A field three wide, right-aligned: 7 gives two blanks and "7", -12 fits exactly, and 1234
// overflows the field and comes out as "%1234".
inline char* putNumberField(char* out, std::int32_t value) {
  char digits[12];
  char* end = putDecimal(digits, value);
  const auto size = static_cast<std::size_t>(end - digits);
  if (size <= 3) {
    for (std::size_t i = size; i < 3; ++i) *out++ = ' ';
  } else {
    *out++ = '%';
  }
  return put(out, {digits, size});
}

// Upper-case digits without leading zeros; the loop runs at least once, so 0 gives "0".
inline char* putHex(char* out, std::uint32_t value) {
  char digits[8];
  char* start = digits + sizeof digits;
  do {
    *--start = "0123456789ABCDEF"[value & 0xFU];
    value >>= 4;
  } while (value != 0);
  return put(out,
             {start, static_cast<std::size_t>(digits + sizeof digits - start)});
}

// Bytes 0x20..0x7E kept, 0x15 as " . " in a long text, any other a space.
inline std::size_t clean(const std::uint8_t* field, std::size_t size,
                         bool long_, char* out) {
  // The output can outgrow the field: with `long_` set each byte may become three, so a 40-byte
  // field needs 120 bytes of room.
  char* next = out;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = field[i];
    if (byte >= 0x20 && byte <= 0x7E) {
      *next++ = static_cast<char>(byte);
    } else if (long_ && byte == 0x15) {
      next = put(next, " . ");
    } else {
      *next++ = ' ';
    }
  }
  return static_cast<std::size_t>(next - out);
}

// Returns a view into the caller's text, valid only as long as that buffer; an all-blank text
// gives an empty view.
inline std::string_view trimmed(const char* text, std::size_t size) {
  while (size > 0 && text[size - 1] == ' ') --size;
  return {text, size};
}

}  // namespace floor_format
