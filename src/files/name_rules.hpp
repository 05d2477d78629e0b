// The file-name rules of the drive-letter system, as pure functions: making a
// name absolute, upper-casing, separators, "." and ".." steps, the split after
// the 8th character, the 3-character extension, the refused characters and
// the length limit; and the names that stand for devices. Nothing here knows
// the host.
#pragma once

#include <array>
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
inline constexpr std::array<bool, 256> kRefusedNameTable = [] {
  std::array<bool, 256> table{};
  for (std::size_t c = 0; c < 0x20; ++c) table[c] = true;
  for (const char c : kRefusedNameChars) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}();
inline bool isRefusedNameChar(char c) {
  return kRefusedNameTable[static_cast<unsigned char>(c)];
}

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

// The widths of an 8 + 3 name: before its dot and after it.
inline constexpr std::size_t kNameSize = 8;
inline constexpr std::size_t kExtensionSize = 3;

// One name part of a prepared name: up to 8 characters before the dot and up
// to 3 after it, blanks kept as given.
struct NamePart {
  std::string name;
  std::string extension;
  bool hasDot = false;  // the part was written with a dot (possibly "ABC.")
};

struct PreparedName {
  char drive = 'C';
  // The directory parts from the root down, then the last part. Empty when
  // the name is the root itself.
  std::vector<NamePart> parts;
  // The whole prepared name, "C:\WORK\R2XX\NAME    .DVR".
  std::string text;
  // The host path components below the drive's root, one per part (see
  // hostComponent), and the device the last part's name reserves.
  std::vector<std::string> components;
  ReservedDevice lastDevice = ReservedDevice::kNone;
};

struct NameResult {
  std::optional<FailureCode> failure;  // set when the name is refused
  // The raw name names a device of the system (see systemDevice), which is
  // no file name: refused as "Bad file name", and nothing is prepared.
  std::optional<SystemDeviceName> systemDevice;
  PreparedName prepared;
};

// The current directory of a drive other than the current one ("\" or
// "\LOTUS", as for the current drive), or nothing when there is no such
// drive.
using OtherDriveDirectory =
    std::function<std::optional<std::string>(char drive)>;

// Prepares `name` with `currentDrive` (an upper-case letter) as the current
// drive and `currentDirectory` ("\" or "\WORK", no drive, no trailing
// separator except for the root) as that drive's current directory. Without
// `otherDrive` only the current drive exists; a name on a drive that does not
// exist is "Device unavailable".
NameResult prepareName(std::string_view name, char currentDrive,
                       std::string_view currentDirectory,
                       const OtherDriveDirectory& otherDrive = {});

// The names of files directly inside one directory, as prepareName gives
// `directory` + "\" + fileName, with the directory's part prepared once.
class NamesInDirectory {
 public:
  NamesInDirectory(std::string_view directory, char currentDrive,
                   std::string_view currentDirectory,
                   const OtherDriveDirectory& otherDrive = {});

  // The directory's part: its refusal, or its parts (the whole name's parts
  // but the last).
  const NameResult& directory() const { return prefix_; }

  // For a `fileName` that holds no separator and is no "." or ".." step:
  // the whole name's refusal, or nothing and its last part alone in `last`
  // (its one part, component and device).
  std::optional<FailureCode> prepareLast(std::string_view fileName,
                                         PreparedName& last) const;

  // Whether a file name of `size` characters keeps the whole name within
  // the length the rules allow.
  bool fitsLength(std::size_t size) const;

 private:
  NameResult prefix_;
  std::size_t absoluteLength_ = 0;  // of `directory` + "\", made absolute
};

// Looks at the raw name before any preparation.
std::optional<SystemDeviceName> systemDevice(std::string_view rawName);

// The device a last part's name (before its dot) reserves.
ReservedDevice reservedDevice(std::string_view lastName);

// The host path component of a name part: trailing blanks of the name and
// of the extension dropped, and the dot dropped with an empty extension
// ("NAME    .DVR" is "NAME.DVR", "        .DVR" is ".DVR", "MY DIR" keeps its
// inner blank).
std::string hostComponent(const NamePart& part);

}  // namespace drvlib::files
