// Random bytes from the host's own source of entropy, for names that no
// one who saw the names before may guess.
#pragma once

#include <cstdint>
#include <span>

namespace drvlib::files {

// Fills `bytes` (at most 256 of them) from the host's entropy.
void fillFromHostEntropy(std::span<std::uint8_t> bytes);

}  // namespace drvlib::files
