#include "files/name_rules.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "text/ascii_text.hpp"

namespace drvlib::files {

namespace {

// The field widths of an 8 + 3 name.
constexpr std::size_t kNameSize = 8;
constexpr std::size_t kExtensionSize = 3;

constexpr std::array<bool, 256> kRefusedTable = [] {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c < 0x20; ++c) table[c] = true;
  for (const char c : kRefusedNameChars) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();

}  // namespace

bool isRefusedNameChar(char c) {
  return kRefusedTable[static_cast<unsigned char>(c)];
}

std::optional<NamePart> namePart(std::string_view step) {
  NamePart part;
  const std::size_t dot = step.find('.');
  // A step that begins with a dot and is not "." or "..": ".LST", "..X".
  if (dot == 0) return std::nullopt;
  if (dot == std::string_view::npos) {
    part.name = std::string(step);
  } else {
    // A second dot in one part: "LIST.TXT.LST".
    if (step.find('.', dot + 1) != std::string_view::npos) return std::nullopt;
    part.name = std::string(step.substr(0, dot));
    part.extension = std::string(step.substr(dot + 1));
    part.hasDot = true;
  }
  // Past the 8th character the name goes on as the extension, behind a dot
  // of its own; with a dot already written that is a second dot in the
  // part: "ABCDEFGHIJ.LST".
  if (part.name.size() > kNameSize) {
    if (part.hasDot) return std::nullopt;
    part.extension = part.name.substr(kNameSize);
    part.name.resize(kNameSize);
    part.hasDot = true;
  }
  if (part.extension.size() > kExtensionSize) {
    part.extension.resize(kExtensionSize);
  }
  // A part of blanks alone (" ", "   .  ") has no name left once an 8 + 3
  // file system drops its padding: no file or directory can carry it.
  if (text::trimTrailingBlanks(part.name).empty() &&
      text::trimTrailingBlanks(part.extension).empty()) {
    return std::nullopt;
  }
  return part;
}

std::optional<SystemDeviceName> systemDevice(std::string_view rawName) {
  struct Entry {
    std::string_view prefix;
    SystemDevice device;
  };
  static constexpr std::array<Entry, 9> kDevices{{
      {"SCRN", SystemDevice::kScrn},
      {"CONS", SystemDevice::kCons},
      {"KYBD", SystemDevice::kKybd},
      {"PIPE", SystemDevice::kPipe},
      {"LPT1", SystemDevice::kLpt},
      {"LPT2", SystemDevice::kLpt},
      {"LPT3", SystemDevice::kLpt},
      {"COM1", SystemDevice::kCom},
      {"COM2", SystemDevice::kCom},
  }};
  if (rawName.size() < 5 || rawName[4] != ':') return std::nullopt;
  const std::string prefix = text::upperAscii(rawName.substr(0, 4));
  for (const Entry& entry : kDevices) {
    if (entry.prefix == prefix) {
      return SystemDeviceName{entry.device, std::string(rawName.substr(5))};
    }
  }
  return std::nullopt;
}

// An extension never stops a name from being a device: programs open
// "NUL.LST" or "CON.TXT" to reach the device, so only the name decides.
ReservedDevice reservedDevice(const NamePart& last) {
  const std::string_view trimmed = text::trimTrailingBlanks(last.name);
  // Each of the names below has three or four characters.
  if (trimmed.size() < 3 || trimmed.size() > 4) return ReservedDevice::kNone;
  const std::string name = text::upperAscii(trimmed);
  if (name == "CON") return ReservedDevice::kCon;
  if (name == "NUL") return ReservedDevice::kNul;
  static constexpr std::array<std::string_view, 9> kUnavailable{
      "AUX", "PRN", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  for (const std::string_view device : kUnavailable) {
    if (name == device) return ReservedDevice::kUnavailable;
  }
  return ReservedDevice::kNone;
}

// Trailing blanks are dropped per part, as an 8 + 3 directory stores names
// padded: "NAME    .DVR" and "NAME.DVR" are one file.
std::string hostComponent(const NamePart& part) {
  std::string component(text::trimTrailingBlanks(part.name));
  const std::string_view extension = text::trimTrailingBlanks(part.extension);
  if (!extension.empty()) {
    component += '.';
    component += extension;
  }
  return component;
}

}  // namespace drvlib::files
