#include <cstddef>
#include <random>

#include "files/host_entropy.hpp"

namespace drvlib::files {

// The C runtime's random device draws on the system's own generator
// (RtlGenRandom).
void fillFromHostEntropy(std::span<std::uint8_t> bytes) {
  std::random_device device;
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    unsigned value = device();
    for (std::size_t k = i; k < bytes.size() && k < i + 4; ++k) {
      bytes[k] = static_cast<std::uint8_t>(value);
      value >>= 8;
    }
  }
}

}  // namespace drvlib::files
