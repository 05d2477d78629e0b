#include "files/name_rules.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "text/ascii_text.hpp"

namespace drvlib::files {

namespace {

// The longest name accepted, counted once it is absolute ("C:\WORK\ABC" is
// 11) and before its "." and ".." steps are taken out.
constexpr std::size_t kMaxAbsoluteLength = 129;

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSeparator(char c) {
  return kNameSeparators.find(c) != std::string_view::npos;
}

bool isRefused(char c) { return isRefusedNameChar(c); }

}  // namespace

namespace {

NameResult refused(FailureCode code) {
  NameResult result;
  result.failure = code;
  return result;
}

// Fills the name and extension fields of one step that is neither "." nor
// "..". Gives nothing when the step is refused.
std::optional<NamePart> makePart(std::string_view step) {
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

std::string makeText(char drive, const std::vector<NamePart>& parts) {
  std::string text{drive, ':'};
  for (const NamePart& part : parts) {
    text += '\\';
    text += part.name;
    if (part.hasDot) {
      text += '.';
      text += part.extension;
    }
  }
  if (parts.empty()) text += '\\';
  return text;
}

}  // namespace

// Preparing a name, in this order:
//  1. Make it absolute: no "X:" in front, the current drive goes there; a
//     rest not starting with "\" or "/" gets the drive's current directory
//     in front, joined with "\". Another drive letter takes that drive's
//     current directory; a drive that does not exist is "Device
//     unavailable".
//  2. Refuse more than 129 characters in that absolute form.
//  3. Upper-case a..z, nothing else.
//  4. Refuse characters below 0x20, those of kRefusedNameChars, and "...".
//  5. Walk the steps between "\" and "/": empty ones and "." are dropped,
//     ".." takes away the part before it (none left: above the root).
//  6. Every other step fills a name field of 8 and an extension field of 3:
//     a longer name is split after the 8th character by a dot, a longer
//     extension is cut. A second dot, a leading dot, or nothing but blanks
//     refuses the part. Blanks are kept wherever they stand.
// Every refusal but the drive's is "Bad file name".
namespace {

// Steps 2 to 6 for `path`, made absolute (drive letter and colon apart),
// whose absolute form is `absoluteLength` long: its parts are appended to
// `prepared`, each with its host component, and the last part's device
// noted. A whole name and a file's name inside a prepared directory alike
// are prepared here.
std::optional<FailureCode> prepareSteps(std::string path,
                                        std::size_t absoluteLength,
                                        PreparedName& prepared) {
  // 2.
  if (absoluteLength > kMaxAbsoluteLength) return FailureCode::kBadFileName;

  // 3. and 4.
  for (char& c : path) {
    if (isRefused(c)) return FailureCode::kBadFileName;
    c = text::upperAscii(c);
  }
  if (path.find("...") != std::string::npos) return FailureCode::kBadFileName;

  // 5. and 6.
  std::vector<NamePart>& parts = prepared.parts;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = begin;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    const std::string_view step =
        std::string_view(path).substr(begin, end - begin);
    begin = end + 1;

    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (parts.empty()) return FailureCode::kBadFileName;
      parts.pop_back();
      continue;
    }
    std::optional<NamePart> part = makePart(step);
    if (!part) return FailureCode::kBadFileName;
    parts.push_back(std::move(*part));
  }
  prepared.components.clear();
  prepared.components.reserve(parts.size());
  for (const NamePart& part : parts) {
    prepared.components.push_back(hostComponent(part));
  }
  prepared.lastDevice =
      parts.empty() ? ReservedDevice::kNone : reservedDevice(parts.back().name);
  return std::nullopt;
}

NameResult prepareWithLength(std::string_view name, char currentDrive,
                             std::string_view currentDirectory,
                             const OtherDriveDirectory& otherDrive,
                             std::size_t& absoluteLength) {
  // A device of the system holds a colon after its fourth character, which
  // no file name may.
  if (std::optional<SystemDeviceName> device = systemDevice(name)) {
    NameResult result = refused(FailureCode::kBadFileName);
    result.systemDevice = std::move(device);
    return result;
  }
  // 1. The absolute form, drive letter and colon apart.
  char drive = text::upperAscii(currentDrive);
  std::string_view rest = name;
  std::optional<std::string> otherDirectory;
  if (name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':') {
    drive = text::upperAscii(name[0]);
    if (drive != text::upperAscii(currentDrive)) {
      if (otherDrive) otherDirectory = otherDrive(drive);
      if (!otherDirectory) return refused(FailureCode::kDeviceUnavailable);
      currentDirectory = *otherDirectory;
    }
    rest = name.substr(2);
  }
  std::string path;
  if (rest.empty() || !isSeparator(rest.front())) {
    path = std::string(currentDirectory);
    if (path.empty() || !isSeparator(path.back())) path += '\\';
  }
  path += rest;

  // "C:" counts with the rest.
  absoluteLength = path.size() + 2;
  NameResult result;
  result.prepared.drive = drive;
  if (const std::optional<FailureCode> failure =
          prepareSteps(std::move(path), absoluteLength, result.prepared)) {
    return refused(*failure);
  }
  result.prepared.text = makeText(drive, result.prepared.parts);
  return result;
}

}  // namespace

NameResult prepareName(std::string_view name, char currentDrive,
                       std::string_view currentDirectory,
                       const OtherDriveDirectory& otherDrive) {
  std::size_t absoluteLength = 0;
  return prepareWithLength(name, currentDrive, currentDirectory, otherDrive,
                           absoluteLength);
}

// The directory's name with a separator behind it is prepared as a whole
// name is; a name of a file inside it then adds one more step, which can only
// be refused for its own characters, its own dots or the length of the whole.
// Which of the whole name's refusals wins does not matter: all but the
// drive's are "Bad file name", and the drive is the directory's.
NamesInDirectory::NamesInDirectory(std::string_view directory,
                                   char currentDrive,
                                   std::string_view currentDirectory,
                                   const OtherDriveDirectory& otherDrive) {
  std::string name(directory);
  name += '\\';
  prefix_ = prepareWithLength(name, currentDrive, currentDirectory, otherDrive,
                              absoluteLength_);
}

std::optional<FailureCode> NamesInDirectory::prepareLast(
    std::string_view fileName, PreparedName& last) const {
  if (prefix_.failure) return prefix_.failure;
  last.parts.clear();
  last.drive = prefix_.prepared.drive;
  const std::optional<FailureCode> failure = prepareSteps(
      std::string(fileName), absoluteLength_ + fileName.size(), last);
  // One part, as the contract says; an empty name is no part at all.
  if (!failure && last.parts.size() != 1) return FailureCode::kBadFileName;
  return failure;
}

bool NamesInDirectory::fitsLength(std::size_t size) const {
  return absoluteLength_ + size <= kMaxAbsoluteLength;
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
ReservedDevice reservedDevice(std::string_view lastName) {
  const std::string_view trimmed = text::trimTrailingBlanks(lastName);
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
