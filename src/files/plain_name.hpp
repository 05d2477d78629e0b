// The names the name rules leave as they stand, but for upper case and the
// blanks that pad the name: a driver's file name almost always is one, and
// its host entry is had without preparing the whole name.
#pragma once

#include <optional>
#include <string_view>

#include "files/name_resolution.hpp"

namespace drvlib::files {

// The host entry that resolving `name` on drive C: gives, for a name of one
// part: 1 to 8 characters before its one dot, blanks after them allowed,
// and 1 to 3 after it; none of them refused, a separator or a blank within;
// and no device's name. Nothing for any other name, which the whole rules
// then decide.
std::optional<HostEntry> plainHostEntry(std::string_view name);

}  // namespace drvlib::files
