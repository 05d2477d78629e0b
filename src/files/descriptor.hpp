// The files' name for the one owner of a host descriptor: a file's
// descriptor is closed through HostFiles, so that a test's faults reach
// every close.
#pragma once

#include "host/descriptor.hpp"

namespace drvlib::files {

using host::Fd;
using host::Handed;

}  // namespace drvlib::files
