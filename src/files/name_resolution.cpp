#include "files/name_resolution.hpp"

#include <optional>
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

// The system's own devices ("SCRN:", "LPT1:", ...) are known by the raw name
// alone and need no directory.
Named systemDeviceNamed(const SystemDeviceName& device, Access access) {
  if (access == Access::kBinary) {
    // Binary bytes never go to a device of the system, and the library is
    // never read from one.
    return Refusal{device.device == SystemDevice::kPipe
                       ? FailureCode::kDeviceUnavailable
                       : FailureCode::kBadFileMode};
  }
  switch (device.device) {
    case SystemDevice::kScrn:
      return Device{FileKind::kWrappedScreen};
    case SystemDevice::kCons:
      return Device{FileKind::kStandardOutput};
    case SystemDevice::kLpt: {
      // No printer is offered; a printer name with other text after the
      // colon is no name at all.
      const std::string rest = text::upperAscii(device.afterColon);
      return Refusal{rest.empty() || rest == "BIN"
                         ? FailureCode::kDeviceUnavailable
                         : FailureCode::kBadFileName};
    }
    case SystemDevice::kKybd:
      return Refusal{FailureCode::kBadFileMode};
    case SystemDevice::kPipe:
    case SystemDevice::kCom:
      break;
  }
  return Refusal{FailureCode::kDeviceUnavailable};
}

// What the last part names: the device its name reserves (or that device's
// refusal, once the directories are found), or its host entry.
Named lastPartNamed(const NamePart& last, Access access) {
  switch (reservedDevice(last)) {
    case ReservedDevice::kCon:
      // Binary bytes (escape sequences among them) never go to the
      // terminal, and the library is never read from the keyboard.
      if (access == Access::kBinary) {
        return Refusal{FailureCode::kBadFileMode, true};
      }
      return Device{FileKind::kScreen};
    case ReservedDevice::kNul:
      return Device{FileKind::kNull};
    case ReservedDevice::kUnavailable:
      return Refusal{FailureCode::kDeviceUnavailable, true};
    case ReservedDevice::kNone:
      break;
  }
  return HostEntry{hostComponent(last)};
}

// Steps 2 to 6 for `path`, made absolute (drive letter and colon apart),
// whose absolute form is `absoluteLength` long: its parts are appended to
// `parts`. A whole name and a file's name inside a prepared directory alike
// are prepared here.
std::optional<FailureCode> prepareSteps(std::string path,
                                        std::size_t absoluteLength,
                                        std::vector<NamePart>& parts) {
  // 2.
  if (absoluteLength > kMaxAbsoluteLength) return FailureCode::kBadFileName;

  // 3. and 4.
  for (char& c : path) {
    if (isRefusedNameChar(c)) return FailureCode::kBadFileName;
    c = text::upperAscii(c);
  }
  if (path.find("...") != std::string::npos) return FailureCode::kBadFileName;

  // 5. and 6.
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
    std::optional<NamePart> part = namePart(step);
    if (!part) return FailureCode::kBadFileName;
    parts.push_back(std::move(*part));
  }
  return std::nullopt;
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

// A name prepared, or its refusal: its drive, its parts, and the length of
// its absolute form.
struct Prepared {
  std::optional<FailureCode> failure;
  std::optional<SystemDeviceName> systemDevice;
  char drive = 'C';
  std::vector<NamePart> parts;
  std::size_t absoluteLength = 0;
};

Prepared prepare(std::string_view name, const DriveState& state) {
  Prepared prepared;
  // A device of the system holds a colon after its fourth character, which
  // no file name may.
  prepared.systemDevice = systemDevice(name);
  if (prepared.systemDevice) {
    prepared.failure = FailureCode::kBadFileName;
    return prepared;
  }
  // 1. The absolute form, drive letter and colon apart.
  char drive = text::upperAscii(state.drive);
  std::string_view currentDirectory = state.currentDirectory;
  std::string_view rest = name;
  std::optional<std::string> otherDirectory;
  if (name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':') {
    drive = text::upperAscii(name[0]);
    if (drive != text::upperAscii(state.drive)) {
      if (state.otherDrive) otherDirectory = state.otherDrive(drive);
      if (!otherDirectory) {
        prepared.failure = FailureCode::kDeviceUnavailable;
        return prepared;
      }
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
  prepared.absoluteLength = path.size() + 2;
  prepared.drive = drive;
  prepared.failure =
      prepareSteps(std::move(path), prepared.absoluteLength, prepared.parts);
  return prepared;
}

std::vector<std::string> hostComponents(const std::vector<NamePart>& parts,
                                        std::size_t count) {
  std::vector<std::string> components;
  components.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    components.push_back(hostComponent(parts[i]));
  }
  return components;
}

}  // namespace

// The root itself names no file.
Resolution resolveName(std::string_view name, Access access,
                       const DriveState& drive) {
  Prepared prepared = prepare(name, drive);
  Resolution resolution{{drive.drive, {}}, Refusal{}, {}};
  if (prepared.systemDevice) {
    resolution.named = systemDeviceNamed(*prepared.systemDevice, access);
    return resolution;
  }
  if (prepared.failure) {
    resolution.named = Refusal{*prepared.failure};
    return resolution;
  }
  const std::vector<NamePart>& parts = prepared.parts;
  resolution.text = makeText(prepared.drive, parts);
  if (parts.empty()) {
    resolution.named = Refusal{FailureCode::kPathFileAccessError};
    return resolution;
  }
  // The directories in front of the last part, walked first.
  resolution.named = lastPartNamed(parts.back(), access);
  resolution.directory = {prepared.drive,
                          hostComponents(parts, parts.size() - 1)};
  return resolution;
}

// The directory's name with a separator behind it is prepared as a whole
// name is; a name of a file inside it then adds one more step, which can only
// be refused for its own characters, its own dots or the length of the whole.
// Which of the whole name's refusals wins does not matter: all but the
// drive's are "Bad file name", and the drive is the directory's.
DirectoryResolution::DirectoryResolution(std::string_view directory,
                                         Access access, const DriveState& drive)
    : directory_(directory), access_(access), drive_(drive) {
  std::string name(directory);
  name += '\\';
  const Prepared prefix = prepare(name, drive);
  // A device of the system among the whole name's first five characters is
  // the directory's refusal too.
  plain_ = !prefix.failure;
  absoluteLength_ = prefix.absoluteLength;
  path_.drive = drive.drive;
  if (plain_) {
    path_ = {prefix.drive, hostComponents(prefix.parts, prefix.parts.size())};
  }
}

Named DirectoryResolution::resolve(std::string_view fileName) const {
  if (!plain_) {
    // The directory's own refusal, or a device of the system: the whole name
    // as it stands gives it, before any directory is walked.
    std::string whole(directory_);
    whole.append("\\").append(fileName);
    return resolveName(whole, access_, drive_).named;
  }
  std::vector<NamePart> parts;
  if (const std::optional<FailureCode> failure = prepareSteps(
          std::string(fileName), absoluteLength_ + fileName.size(), parts)) {
    return Refusal{*failure};
  }
  // One part, as the contract says; an empty name is no part at all.
  if (parts.size() != 1) return Refusal{FailureCode::kBadFileName};
  return lastPartNamed(parts.front(), access_);
}

}  // namespace drvlib::files
