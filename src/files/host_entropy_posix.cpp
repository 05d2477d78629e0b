#include "files/host_entropy.hpp"

#include <unistd.h>

#include <chrono>
#include <cstddef>

namespace drvlib::files {

void fillFromHostEntropy(std::span<std::uint8_t> bytes) {
  if (::getentropy(bytes.data(), bytes.size()) == 0) return;
  // No entropy to be had: the clock, mixed, is the best there is; the
  // exclusive creation of each name still keeps two runs apart.
  auto state = static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  for (std::uint8_t& byte : bytes) {
    state = state * 6364136223846793005U + 1442695040888963407U;
    byte = static_cast<std::uint8_t>(state >> 56);
  }
}

}  // namespace drvlib::files
