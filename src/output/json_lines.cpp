/*
 * Appends the pieces of a JSON line to a string owned by the caller. One call starts the line, one
 * follows per entry, and a last one closes it; nothing checks that order. Below them, small
 * helpers enlarge the string once to a known size and then write through a raw pointer, each
 * returning where the next byte goes. Text passes through the escaping in appendJsonString, while
 * keys are copied unescaped and must be plain.
 */
#include "output/json_lines.hpp"

#include <algorithm>
#include <array>

#include "library/cp437.hpp"
#include "library/text_cleaning.hpp"
#include "text/ascii_text.hpp"

namespace drvlib::output {

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0:
// no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8SequenceLength(std::string_view text) {
  // Reads the first byte unasked, so `text` must not be empty.
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // Bounds for the second byte alone, narrowed below for four lead bytes. E0 80 would be overlong,
  // ED A0 a surrogate and F4 90 above the last code point; each falls outside its narrowed range.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the later bytes are read, since the text may end within a sequence.
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// A character written as it is, outside the escapes and UTF-8.
bool isPlainJsonChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
}

// The hexadecimal digits of each byte value, two by two.
constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
  // Filled at compile time, so putHex needs only a lookup per byte: 0x4E gives '4' and 'e'.
  std::array<std::array<char, 2>, 256> pairs{};
  for (std::size_t b = 0; b < pairs.size(); ++b) {
    pairs[b] = {kHexDigits[b >> 4], kHexDigits[b & 0x0F]};
  }
  return pairs;
}();

// Room for `size` more bytes at the end of `out`, written through the
// pointer given.
char* grow(std::string& out, std::size_t size) {
  // The pointer is good only until the string grows again, so a caller has to finish writing
  // before it appends anything else.
  const std::size_t start = out.size();
  out.resize(start + size);
  return out.data() + start;
}

// Needs room for the key and three more bytes, the two quotes and the colon.
char* putKey(char* at, std::string_view key) {
  *at++ = '"';
  at = std::copy(key.begin(), key.end(), at);
  *at++ = '"';
  *at++ = ':';
  return at;
}

char* putHex(char* at, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) {
    *at++ = kHexPairs[b][0];
    *at++ = kHexPairs[b][1];
  }
  return at;
}

void appendKey(std::string& out, std::string_view key) {
  putKey(grow(out, key.size() + 3), key);
}

void appendNumber(std::string& out, std::string_view key, std::int64_t value) {
  appendKey(out, key);
  out.append(std::to_string(value));
}

void appendText(std::string& out, std::string_view key, std::string_view text) {
  appendKey(out, key);
  appendJsonString(out, text);
}

void appendHexField(std::string& out, std::string_view key,
                    std::span<const std::uint8_t> bytes) {
  // The room is exact: key, its three marks, two digits per byte and two quotes. For the 8-byte
  // driverName that is 10 + 3 + 16 + 2 = 31.
  char* at = putKey(grow(out, key.size() + 3 + 2 * bytes.size() + 2), key);
  *at++ = '"';
  at = putHex(at, bytes);
  *at = '"';
}

}  // namespace

// `bytes` must not view `out` itself, because growing may move the storage it points to.
void appendJsonString(std::string& out, std::string_view bytes) {
  // Each byte takes at most six ("\u001f"), and the quotes two more; the
  // string is cut to what was written.
  constexpr std::size_t kMostPerByte = 6;
  // Reserving the worst case up front keeps `at` valid through the whole loop. A replacement
  // character takes three bytes for one and so fits as well.
  char* at = grow(out, kMostPerByte * bytes.size() + 2);
  auto put = [&at](std::string_view text) {
    at = std::copy(text.begin(), text.end(), at);
  };
  *at++ = '"';
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (isPlainJsonChar(bytes[i])) {
      *at++ = bytes[i++];
      continue;
    }
    if (c >= 0x80) {
      const std::size_t length = utf8SequenceLength(bytes.substr(i));
      if (length == 0) {
        put(kReplacement);
        // One byte is passed over, not the whole broken sequence, so a quote after a cut lead byte
        // is still seen and escaped.
        ++i;
      } else {
        put(bytes.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"':
        put("\\\"");
        break;
      case '\\':
        put("\\\\");
        break;
      case '\b':
        put("\\b");
        break;
      case '\f':
        put("\\f");
        break;
      case '\n':
        put("\\n");
        break;
      case '\r':
        put("\\r");
        break;
      case '\t':
        put("\\t");
        break;
      default:
        // Only control characters below 0x20 get here, so the first two digits are always 00.
        put("\\u00");
        *at++ = kHexDigits[c >> 4];
        *at++ = kHexDigits[c & 0x0F];
    }
    ++i;
  }
  *at++ = '"';
  out.resize(static_cast<std::size_t>(at - out.data()));
}

void appendHexBytes(std::string& out, std::span<const std::uint8_t> bytes) {
  putHex(grow(out, 2 * bytes.size()), bytes);
}

void appendJsonLibraryStart(std::string& out, std::string_view libraryPath,
                            const library::LibraryHeader& header) {
  out.push_back('{');
  appendText(out, "library", libraryPath);
  out.push_back(',');
  // This is the count the header gives, which may differ from the number of entries appended
  // afterwards.
  appendNumber(out, "entryCount", header.entryCount());
  out.push_back(',');
  appendHexField(out, "headerWord0", std::span(header.raw).first(2));
  out.append(",\"entries\":[");
}

// `first` decides the comma and nothing else; the caller must pass true for exactly the first
// entry written, whatever its number.
void appendJsonEntry(std::string& out, std::int32_t entryNumber,
                     const library::DirectoryEntry& entry, bool first) {
  // Kept from entry to entry, so that the texts cost no allocation each.
  thread_local std::string cleanName;
  thread_local std::string cleanShort;
  thread_local std::string cleanLong;
  library::cleanText(entry.driverName(), library::TextForm::kPlain, cleanName);
  library::cleanText(entry.shortText(), library::TextForm::kPlain, cleanShort);
  library::cleanText(entry.longText(), library::TextForm::kLong, cleanLong);
  const std::span<const std::uint8_t> raw(entry.raw);
  // Widened to 64 bits before the arithmetic below, so that a body offset of 2147483647 gives the
  // position 2147483648 instead of overflowing.
  const std::int64_t bodyOffset = entry.bodyOffset();
  const std::int64_t driverLength = entry.driverLength();
  const std::int64_t headerSize = library::kDriverHeaderSize;

  if (!first) out.push_back(',');
  out.push_back('{');
  appendNumber(out, "number", entryNumber);
  out.push_back(',');
  appendText(out, "name", text::trimTrailingBlanks(cleanName));
  out.push_back(',');
  appendText(out, "shortText", text::trimTrailingBlanks(cleanShort));
  out.push_back(',');
  appendText(out, "longText", text::trimTrailingBlanks(cleanLong));
  out.push_back(',');
  appendText(out, "storedName", library::storedText(entry.driverName()));
  out.push_back(',');
  appendText(out, "storedShortText", library::storedText(entry.shortText()));
  out.push_back(',');
  appendText(out, "storedLongText", library::storedText(entry.longText()));
  out.push_back(',');
  appendNumber(out, "driverLength", driverLength);
  out.push_back(',');
  appendNumber(out, "bodyOffset", bodyOffset);
  out.push_back(',');
  appendNumber(out, "bodyPosition", bodyOffset + 1);
  out.push_back(',');
  // Not held at zero: a driver length of 0 gives -64.
  appendNumber(out, "bodyLength", driverLength - headerSize);
  out.append(",\"raw\":{");
  struct Field {
    std::string_view key;
    std::size_t offset;
    std::size_t size;
  };
  // Reading a line back relies on the same keys, offsets and sizes in kRawFields; a change here
  // has to be made there too.
  constexpr std::array<Field, 8> kFields{{
      {"driverName", 0, 8},
      {"bodyOffset", 8, 4},
      {"entryReserved", 12, 4},
      {"driverLength", 16, 2},
      {"carriedLong", 18, 4},
      {"carriedWord", 22, 2},
      {"shortText", 24, 16},
      {"longText", 40, 40},
  }};
  for (const Field& field : kFields) {
    // The field at offset 0 is the first in the table, so it alone goes without a comma.
    if (field.offset != 0) out.push_back(',');
    appendHexField(out, field.key, raw.subspan(field.offset, field.size));
  }
  out.append("}}");
}

void appendJsonLibraryEnd(std::string& out) { out.append("]}\n"); }

}  // namespace drvlib::output
