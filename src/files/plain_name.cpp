#include "files/plain_name.hpp"

#include <array>
#include <cstddef>
#include <string>

#include "files/name_rules.hpp"
#include "text/ascii_text.hpp"

namespace drvlib::files {

namespace {

// Which byte values the rules keep as they stand (upper-cased) and end no
// field: one look-up each, the table made once from the rules.
const std::array<bool, 256>& plainChars() {
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> plain{};
    for (std::size_t i = 0; i < plain.size(); ++i) {
      const char c = static_cast<char>(i);
      plain[i] = c != ' ' && c != '.' && !isRefusedNameChar(c) &&
                 kNameSeparators.find(c) == std::string_view::npos;
    }
    return plain;
  }();
  return table;
}

// Writes `field` upper-cased at `out`: false when it holds a character not
// plain.
bool copyPlain(std::string_view field, const std::array<bool, 256>& plain,
               char* out) {
  for (const char c : field) {
    if (!plain[static_cast<unsigned char>(c)]) return false;
    *out++ = text::upperAscii(c);
  }
  return true;
}

}  // namespace

std::optional<HostEntry> plainHostEntry(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot > kNameSize) return std::nullopt;
  const std::string_view extension = name.substr(dot + 1);
  if (extension.empty() || extension.size() > kExtensionSize) {
    return std::nullopt;
  }
  // An 8 + 3 directory drops the blanks that pad the name.
  const std::string_view stem = text::trimTrailingBlanks(name.substr(0, dot));
  if (stem.empty()) return std::nullopt;
  const std::array<bool, 256>& plain = plainChars();
  HostEntry entry;
  entry.name.resize(stem.size() + 1 + extension.size());
  char* out = entry.name.data();
  if (!copyPlain(stem, plain, out)) return std::nullopt;
  out[stem.size()] = '.';
  if (!copyPlain(extension, plain, out + stem.size() + 1)) return std::nullopt;
  if (reservedDevice(std::string_view(entry.name).substr(0, stem.size())) !=
      ReservedDevice::kNone) {
    return std::nullopt;
  }
  return entry;
}

}  // namespace drvlib::files
