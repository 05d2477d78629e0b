#include "files/name_resolution.hpp"

#include "files/name_rules.hpp"
#include "files/plain_name.hpp"
#include "text/ascii_text.hpp"

namespace drvlib::files {

namespace {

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

}  // namespace

// The last part of a prepared name names the device its name reserves (or
// that device's refusal, once the directories are found), or its host
// entry. The root itself, or a last part that is blanks alone, names no
// file.
Resolution resolveName(NameResult prepared, Access access, char currentDrive) {
  const DirectoryPath none{currentDrive, {}};
  if (prepared.systemDevice) {
    return {none, systemDeviceNamed(*prepared.systemDevice, access)};
  }
  if (prepared.failure) return {none, Refusal{*prepared.failure}};
  PreparedName& name = prepared.prepared;
  std::vector<std::string>& components = name.components;
  if (components.empty() || components.back().empty()) {
    return {none, Refusal{FailureCode::kPathFileAccessError}};
  }
  Named named = HostEntry{};
  switch (name.lastDevice) {
    case ReservedDevice::kCon:
      // Binary bytes (escape sequences among them) never go to the
      // terminal, and the library is never read from the keyboard.
      if (access == Access::kBinary) {
        named = Refusal{FailureCode::kBadFileMode, true};
      } else {
        named = Device{FileKind::kScreen};
      }
      break;
    case ReservedDevice::kNul:
      named = Device{FileKind::kNull};
      break;
    case ReservedDevice::kUnavailable:
      named = Refusal{FailureCode::kDeviceUnavailable, true};
      break;
    case ReservedDevice::kNone:
      named = HostEntry{std::move(components.back())};
      break;
  }
  // The directories in front of the last part, walked first.
  components.pop_back();
  return {{name.drive, std::move(components)}, std::move(named)};
}

DirectoryResolution::DirectoryResolution(std::string_view directory,
                                         Access access, const DriveState& drive)
    : directory_(directory),
      access_(access),
      drive_(drive),
      names_(directory, drive.drive, drive.currentDirectory, drive.otherDrive) {
  // A device of the system among the whole name's first five characters is
  // the directory's refusal too.
  plain_ = !names_.directory().failure;
  path_.drive = drive.drive;
  if (plain_) {
    path_ = {names_.directory().prepared.drive,
             names_.directory().prepared.components};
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
  // A plain name (the usual driver file name) within the length: its host
  // entry as the rules would make it, without preparing it.
  if (names_.fitsLength(fileName.size())) {
    if (std::optional<HostEntry> entry = plainHostEntry(fileName)) {
      return std::move(*entry);
    }
  }
  NameResult last;
  last.failure = names_.prepareLast(fileName, last.prepared);
  return resolveName(std::move(last), access_, drive_.drive).named;
}

}  // namespace drvlib::files
