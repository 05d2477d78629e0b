// Which failure each host error becomes, in one place.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "failure/failure.hpp"
#include "files/access.hpp"

namespace drvlib::files {

// The host's error for a full disk quota (EDQUOT on POSIX). Windows reports
// a full quota as a full disk, and never gives this one.
extern const int kQuotaExceeded;

// A refusal while a file is opened (or created, when `creating`).
FailureCode openFailure(int error, Access access, bool creating);

// A refused read, write or close; on a device every refusal is a device
// fault.
FailureCode transferFailure(int error, bool device);

// The refusals after which binary access asks again with less access.
bool isAccessRefusal(int error);

// The words a report gives for a host error, the same on every host: the
// GNU C library's, which the Linux build always printed ("File name too
// long" where another C library says "Filename too long"). An error of no
// name here is "Unknown error N".
std::string hostErrorText(int error);

// One host error and its words.
struct HostErrorWords {
  int error;
  std::string_view words;
};

// The words of the errors that only some hosts name (EDQUOT, ESTALE, ...):
// the POSIX hosts' list; Windows has none of them.
extern const std::span<const HostErrorWords> kHostOnlyErrorWords;

}  // namespace drvlib::files
