// The host's monotonic clock, for the break's timing.
#pragma once

#include <cstdint>

namespace drvlib {

// Nanoseconds since some fixed moment; never goes back, and is safe to read
// in a signal handler.
std::int64_t monotonicClockNs() noexcept;

}  // namespace drvlib
