// Which failure each host error becomes, in one place.
#pragma once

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

}  // namespace drvlib::files
