#include "files/name_resolution.hpp"

#include "files/name_rules.hpp"
#include "text/ascii_text.hpp"

namespace drvlib::files {

namespace {

// The system's own devices ("SCRN:", "LPT1:", ...) are known by the raw name
// alone and need no directory.
Resolution systemDeviceResolution(const SystemDeviceName& device,
                                  Access access) {
  Resolution result;
  if (access == Access::kBinary) {
    // Binary bytes never go to a device of the system, and the library is
    // never read from one.
    result.failure = device.device == SystemDevice::kPipe
                         ? FailureCode::kDeviceUnavailable
                         : FailureCode::kBadFileMode;
    return result;
  }
  switch (device.device) {
    case SystemDevice::kScrn:
      result.device = FileKind::kWrappedScreen;
      break;
    case SystemDevice::kCons:
      result.device = FileKind::kStandardOutput;
      break;
    case SystemDevice::kLpt: {
      // No printer is offered; a printer name with other text after the
      // colon is no name at all.
      const std::string rest = text::upperAscii(device.afterColon);
      result.failure = rest.empty() || rest == "BIN"
                           ? FailureCode::kDeviceUnavailable
                           : FailureCode::kBadFileName;
      break;
    }
    case SystemDevice::kKybd:
      result.failure = FailureCode::kBadFileMode;
      break;
    case SystemDevice::kPipe:
    case SystemDevice::kCom:
      result.failure = FailureCode::kDeviceUnavailable;
      break;
  }
  return result;
}

// A reserved device name in the last part, for an access: sets the device
// or the refusal it gives and tells whether it did; an ordinary name sets
// nothing.
template <typename Result>
bool applyReservedDevice(ReservedDevice reserved, Access access,
                         Result& result) {
  switch (reserved) {
    case ReservedDevice::kCon:
      // Binary bytes (escape sequences among them) never go to the
      // terminal, and the library is never read from the keyboard.
      if (access == Access::kBinary) {
        result.failure = FailureCode::kBadFileMode;
      } else {
        result.device = FileKind::kScreen;
      }
      return true;
    case ReservedDevice::kNul:
      result.device = FileKind::kNull;
      return true;
    case ReservedDevice::kUnavailable:
      result.failure = FailureCode::kDeviceUnavailable;
      return true;
    case ReservedDevice::kNone:
      break;
  }
  return false;
}

}  // namespace

Resolution resolveName(std::string_view name, Access access,
                       const DriveState& drive) {
  if (const std::optional<SystemDeviceName> device = systemDevice(name)) {
    return systemDeviceResolution(*device, access);
  }
  Resolution result;
  NameResult prepared =
      prepareName(name, drive.drive, drive.currentDirectory, drive.otherDrive);
  if (prepared.failure) {
    result.failure = prepared.failure;
    return result;
  }
  result.drive = prepared.prepared.drive;
  std::vector<std::string> components = hostComponents(prepared.prepared);
  // The root itself, or a last part that is blanks alone, names no file.
  if (components.empty() || components.back().empty()) {
    result.failure = FailureCode::kPathFileAccessError;
    return result;
  }
  std::string last = std::move(components.back());
  components.pop_back();
  result.directories = std::move(components);
  if (applyReservedDevice(reservedDevice(prepared.prepared), access, result)) {
    return result;
  }
  result.fileName = std::move(last);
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
  if (plain_) directories_ = hostComponents(names_.directory().prepared);
}

FileInDirectory DirectoryResolution::resolve(std::string_view fileName) const {
  FileInDirectory result;
  if (!plain_) {
    // The directory's own refusal, or a device of the system: the whole name
    // as it stands gives it, before any directory is walked.
    std::string whole(directory_);
    whole.append("\\").append(fileName);
    Resolution resolution = resolveName(whole, access_, drive_);
    result.failure = resolution.failure;
    result.device = resolution.device;
    return result;
  }
  NamePart last;
  if (const std::optional<FailureCode> failure =
          names_.prepareLast(fileName, last)) {
    result.failure = failure;
    return result;
  }
  std::string component = hostComponent(last);
  if (component.empty()) {
    result.failure = FailureCode::kPathFileAccessError;
    return result;
  }
  result.walks = true;
  if (applyReservedDevice(reservedDevice(last), access_, result)) return result;
  result.fileName = std::move(component);
  return result;
}

}  // namespace drvlib::files
