// What a library's bytes call for when the dialogue lists and unpacks it
// with every output asked for, worked out independently of drvlib: the
// entries it completes, the failure it ends with, and the files it leaves
// in the target subdirectory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "failure/failure.hpp"

namespace drvlib::fuzz {

using Bytes = std::vector<std::uint8_t>;

struct Expectation {
  std::int32_t completedEntries = 0;
  std::optional<FailureCode> failure;
  // File name in R2XX -> contents, last writer wins.
  std::map<std::string, Bytes> files;
};

Expectation expectation(std::span<const std::uint8_t> lib);

}  // namespace drvlib::fuzz
