#include "files/host_streams.hpp"

#include <algorithm>
#include <climits>

#include "files/host_files_posix.hpp"

namespace drvlib::files {

std::unique_ptr<HostFiles> makeNativeHostFiles() {
  return std::make_unique<PosixHostFiles>();
}

std::string_view hostLineEnd() { return "\n"; }

bool isHostPathTooLong(std::string_view path) {
  // PATH_MAX counts the closing NUL.
  if (path.size() >= PATH_MAX) return true;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end - start > NAME_MAX) return true;
    start = end + 1;
  }
  return false;
}

NewFilePlace newFilePlace(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

}  // namespace drvlib::files
