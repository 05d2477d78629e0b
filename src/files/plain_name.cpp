#include "files/plain_name.hpp"

#include <cstddef>
#include <string>

#include "files/name_rules.hpp"
#include "text/ascii_text.hpp"

namespace drvlib::files {

namespace {

// A character that the rules keep as it stands (upper-cased) and that
// ends no field.
bool isPlain(char c) {
  return c != ' ' && c != '.' && !isRefusedNameChar(c) &&
         kNameSeparators.find(c) == std::string_view::npos;
}

// Appends `field` upper-cased: false when it holds a character not plain.
bool appendPlain(std::string_view field, std::string& out) {
  for (const char c : field) {
    if (!isPlain(c)) return false;
    out.push_back(text::upperAscii(c));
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
  HostEntry entry;
  entry.name.reserve(stem.size() + 1 + extension.size());
  if (!appendPlain(stem, entry.name)) return std::nullopt;
  entry.name.push_back('.');
  if (!appendPlain(extension, entry.name)) return std::nullopt;
  if (reservedDevice(std::string_view(entry.name).substr(0, stem.size())) !=
      ReservedDevice::kNone) {
    return std::nullopt;
  }
  return entry;
}

}  // namespace drvlib::files
