#include "breaks/monotonic_clock.hpp"

#include <time.h>

namespace drvlib {

std::int64_t monotonicClockNs() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace drvlib
