// Whether a text stream is read by a person as it comes (a terminal), so
// that each write must be handed on at once. Any other stream (a file, a
// pipe, a character device such as /dev/null) is written in blocks; the
// lines held for it are written out before any report on standard error,
// so that a log of both keeps the order of events. The host decides.
#pragma once

#include "files/host_files.hpp"

namespace drvlib::files {

bool isReadAsItComes(HostFiles& host, int fd);

}  // namespace drvlib::files
