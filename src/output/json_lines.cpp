#include "output/json_lines.hpp"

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
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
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
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

void appendKey(std::string& out, std::string_view key) {
  out.push_back('"');
  out.append(key);
  out.append("\":");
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
  appendKey(out, key);
  out.push_back('"');
  appendHexBytes(out, bytes);
  out.push_back('"');
}

}  // namespace

void appendJsonString(std::string& out, std::string_view bytes) {
  out.push_back('"');
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x80) {
      const std::size_t length = utf8SequenceLength(bytes.substr(i));
      if (length == 0) {
        out.append(kReplacement);
        ++i;
      } else {
        out.append(bytes.substr(i, length));
        i += length;
      }
      continue;
    }
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(kHexDigits[c >> 4]);
          out.push_back(kHexDigits[c & 0x0F]);
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
    ++i;
  }
  out.push_back('"');
}

void appendHexBytes(std::string& out, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t b : bytes) {
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 0x0F]);
  }
}

void appendJsonLibraryStart(std::string& out, std::string_view libraryPath,
                            std::int16_t entryCount) {
  out.push_back('{');
  appendText(out, "library", libraryPath);
  out.push_back(',');
  appendNumber(out, "entryCount", entryCount);
  out.append(",\"entries\":[");
}

void appendJsonEntry(std::string& out, std::int32_t entryNumber,
                     const library::DirectoryEntry& entry, bool first) {
  std::string cleanName;
  std::string cleanShort;
  std::string cleanLong;
  library::cleanText(entry.driverName(), library::TextForm::kPlain, cleanName);
  library::cleanText(entry.shortText(), library::TextForm::kPlain, cleanShort);
  library::cleanText(entry.longText(), library::TextForm::kLong, cleanLong);
  const std::span<const std::uint8_t> raw(entry.raw);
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
  appendNumber(out, "bodyLength", driverLength - headerSize);
  out.append(",\"raw\":{");
  struct Field {
    std::string_view key;
    std::size_t offset;
    std::size_t size;
  };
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
    if (field.offset != 0) out.push_back(',');
    appendHexField(out, field.key, raw.subspan(field.offset, field.size));
  }
  out.append("}}");
}

void appendJsonLibraryEnd(std::string& out) { out.append("]}\n"); }

}  // namespace drvlib::output
