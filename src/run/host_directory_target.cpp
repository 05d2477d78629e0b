#include "run/host_directory_target.hpp"

namespace drvlib::run {

// The directory as given, with the separator that joins a name to it.
std::string directoryPrefix(const std::optional<std::string>& directory) {
  if (!directory || directory->empty()) return {};
  std::string prefix = *directory;
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  if (prefix.back() != '/') prefix.push_back('/');
  return prefix;
}

}  // namespace drvlib::run
