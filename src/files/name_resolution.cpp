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
// the host entry `component`. A last part of blanks alone names no file.
Named lastPartNamed(const PreparedName& prepared, Access access) {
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
  Resolution result{{drive.drive, {}}, Refusal{FailureCode::kBadFileName}};
  NameResult prepared = prepareRunName(name, drive.drive,
                                       drive.currentDirectory, drive.otherDrive);
  if (prepared.systemDevice) {
    result.named = systemDeviceNamed(*prepared.systemDevice, access);
  } else if (prepared.failure) {
    result.named = Refusal{*prepared.failure};
  } else if (prepared.prepared.components.empty() ||
             prepared.prepared.components.back().empty()) {
    // The root itself, or a last part that is blanks alone, names no file.
    result.named = Refusal{FailureCode::kPathFileAccessError};
  } else {
    result.named = lastPartNamed(prepared.prepared, access);
    std::vector<std::string>& components = prepared.prepared.components;
    components.pop_back();
    result.directory = {prepared.prepared.drive, std::move(components)};
  }
  return result;
}

DirectoryResolution::DirectoryResolution(std::string_view directory,
                                         Access access, const DriveState& drive)
    : directory_(directory),
      access_(access),
      drive_(drive),
      names_(directory, drive.drive, drive.currentDirectory, drive.otherDrive) {
  // The whole name's first five characters are the directory's own when it
  // has five; a shorter one puts its separator among them.
  plain_ = !names_.directory().failure &&
           !(directory.size() >= 5 && systemDevice(directory));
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
  if (last.components.back().empty()) {
    return Refusal{FailureCode::kPathFileAccessError};
  }
  return lastPartNamed(last, access_);
}

}  // namespace drvlib::files
