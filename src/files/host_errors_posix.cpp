/*
 * Takes EDQUOT itself, so errno compares with kQuotaExceeded without translation.
 */
#include "files/host_errors.hpp"

#include <cerrno>

namespace drvlib::files {

const int kQuotaExceeded = EDQUOT;

}  // namespace drvlib::files
