#include "output/verdict_file_kind.hpp"

#include <algorithm>
#include <array>

#include "library/library.hpp"

namespace drvlib::output {

namespace {

struct Signature {
  std::string_view bytes;
  std::string_view name;
};

using namespace std::string_view_literals;

// The magic numbers at offset 0, longest first where one starts another.
constexpr std::array kSignatures = {
    Signature{"\x89PNG\r\n\x1a\n"sv, "a PNG image"},
    Signature{"7z\xbc\xaf\x27\x1c"sv, "a 7z archive"},
    Signature{"Rar!\x1a\x07"sv, "a RAR archive"},
    Signature{"%PDF-"sv, "a PDF document"},
    Signature{"PK\x03\x04"sv, "a ZIP archive"},
    Signature{"PK\x05\x06"sv, "a ZIP archive"},  // an empty one
    Signature{"PK\x07\x08"sv, "a ZIP archive"},  // one part of a split one
    Signature{"\x7f"
              "ELF"sv,
              "an ELF file"},
    Signature{"\x1f\x8b\x08"sv, "a gzip file"},
    Signature{"MZ"sv, "a DOS or Windows executable"},
};

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view start) {
  return bytes.size() >= start.size() &&
         std::equal(start.begin(), start.end(), bytes.begin(),
                    [](char a, std::uint8_t b) {
                      return static_cast<std::uint8_t>(a) == b;
                    });
}

// Printable ASCII, tab, line feed, form feed and carriage return, and UTF-8
// sequences; a sequence the sample's end cuts off counts as text.
bool isText(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::uint8_t byte = bytes[i];
    if (byte < 0x80) {
      const bool control = byte < 0x20 || byte == 0x7f;
      if (control && byte != '\t' && byte != '\n' && byte != '\f' &&
          byte != '\r') {
        return false;
      }
      ++i;
      continue;
    }
    std::size_t length = 0;
    if (byte >= 0xc2 && byte <= 0xdf) {
      length = 2;
    } else if (byte >= 0xe0 && byte <= 0xef) {
      length = 3;
    } else if (byte >= 0xf0 && byte <= 0xf4) {
      length = 4;
    } else {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k == bytes.size()) return true;
      if ((bytes[i + k] & 0xc0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::optional<FileKind> fileKindOf(std::span<const std::uint8_t> firstBytes) {
  for (const Signature& signature : kSignatures) {
    if (startsWith(firstBytes, signature.bytes)) {
      return FileKind{signature.name, signature.bytes.size() >= 4};
    }
  }
  // Too little to tell text from the start of a library.
  if (firstBytes.size() < library::kHeaderSize) return std::nullopt;
  if (!isText(firstBytes)) return std::nullopt;
  return FileKind{"plain text", firstBytes.size() >=
                                    library::kHeaderSize + library::kEntrySize};
}

}  // namespace drvlib::output
