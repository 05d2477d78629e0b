// The file-name rules of the drive-letter system for one character and one
// name part, as pure functions: the refused characters, the split after the
// 8th character, the 3-character extension, the host component, and the
// names that stand for devices. Whole names are resolved with these rules
// (name_resolution.hpp). Nothing here knows the host.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.hpp"

namespace drvlib::files {

// Characters no name may hold, wherever they stand (the colon after a leading
// drive letter is taken off before the check). Characters below 0x20 are
// refused as well.
inline constexpr std::string_view kRefusedNameChars = "\"+,:;<=>[]|*?";

// The separators between the parts of a name.
inline constexpr std::string_view kNameSeparators = "\\/";

// Whether a character is refused wherever it stands: below 0x20, or one of
// kRefusedNameChars. One look-up in a table of the 256 byte values.
bool isRefusedNameChar(char c);

// The system's own devices: a raw name of at least 5 characters whose 5th is
// a colon and whose first four, in any case, are one of these.
enum class SystemDevice { kScrn, kCons, kKybd, kPipe, kLpt, kCom };

struct SystemDeviceName {
  SystemDevice device;
  std::string afterColon;  // what follows the colon, as given
};

// The names the file system reserves for devices, decided by the last part's
// name alone, trailing blanks dropped: an extension never stops a name from
// being a device (NUL.LST is NUL), in whatever directory it stands.
enum class ReservedDevice { kNone, kCon, kNul, kUnavailable };

// One name part of a prepared name: up to 8 characters before the dot and up
// to 3 after it, blanks kept as given.
struct NamePart {
  std::string name;
  std::string extension;
  bool hasDot = false;  // the part was written with a dot (possibly "ABC.")
};

// The rules of one step between separators that is neither "." nor "..":
// its name and extension fields, or nothing when the step is refused (a
// leading dot, a second dot, nothing but blanks).
std::optional<NamePart> namePart(std::string_view step);

// The current directory of a drive other than the current one ("\" or
// "\LOTUS", as for the current drive), or nothing when there is no such
// drive.
using OtherDriveDirectory =
    std::function<std::optional<std::string>(char drive)>;

// Looks at the raw name before any preparation.
std::optional<SystemDeviceName> systemDevice(std::string_view rawName);

// The device a last part's name reserves.
ReservedDevice reservedDevice(const NamePart& last);

// The host path component of a name part: trailing blanks of the name and
// of the extension dropped, and the dot dropped with an empty extension
// ("NAME    .DVR" is "NAME.DVR", "        .DVR" is ".DVR", "MY DIR" keeps its
// inner blank).
std::string hostComponent(const NamePart& part);

}  // namespace drvlib::files
