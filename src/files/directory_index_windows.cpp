// On Windows the look-up is the host's own: NTFS and FAT compare names
// case-insensitively, so a component is found by opening it as it stands,
// and nothing needs to be kept.
#include <fcntl.h>

#include "files/directory_index.hpp"

namespace drvlib::files {

std::optional<std::string> DirectoryIndex::find(HostFiles& host, int dirFd,
                                                const std::string& component) {
  const int probe = host.openAt(dirFd, component.c_str(), O_PATH, 0);
  if (probe < 0) return std::nullopt;
  host.close(probe);
  return component;
}

void DirectoryIndex::noteCreated(HostFiles&, int, const std::string&) {}

}  // namespace drvlib::files
