#include "files/name_resolution.hpp"

#include "files/name_rules.hpp"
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

// The last part of a prepared name, for an access: the device its name
// reserves (or that device's refusal, once the directories are found), or
// its host entry. The root itself, or a last part that is blanks alone,
// names no file.
Named lastPartNamed(const PreparedName& prepared, Access access) {
  if (prepared.components.empty() || prepared.components.back().empty()) {
    return Refusal{FailureCode::kPathFileAccessError};
  }
  switch (prepared.lastDevice) {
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
  return HostEntry{prepared.components.back()};
}

}  // namespace

Resolution resolveName(std::string_view name, Access access,
                       const DriveState& drive) {
  const DirectoryPath none{drive.drive, {}};
  NameResult prepared =
      prepareName(name, drive.drive, drive.currentDirectory, drive.otherDrive);
  if (prepared.systemDevice) {
    return {none, systemDeviceNamed(*prepared.systemDevice, access)};
  }
  if (prepared.failure) return {none, Refusal{*prepared.failure}};
  Named named = lastPartNamed(prepared.prepared, access);
  if (!walksDirectories(named)) return {none, std::move(named)};
  std::vector<std::string>& components = prepared.prepared.components;
  components.pop_back();
  return {{prepared.prepared.drive, std::move(components)}, std::move(named)};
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
  PreparedName last;
  if (const std::optional<FailureCode> failure =
          names_.prepareLast(fileName, last)) {
    return Refusal{*failure};
  }
  return lastPartNamed(last, access_);
}

}  // namespace drvlib::files
