// On Windows the look-up is the host's own: NTFS and FAT compare names
// case-insensitively, so a component is found by opening it as it stands,
// and no listing needs to be kept.
#include <cerrno>

#include "files/directory_index.hpp"

namespace drvlib::files {

DirectoryIndex::Lookup DirectoryIndex::find(HostFiles& host, int dirFd,
                                            const std::string& component) {
  FileFacts entry;
  if (host.describeEntry(dirFd, component.c_str(), Links::kFollow, entry) !=
      0) {
    return {};
  }
  return {component, 0};
}

void DirectoryIndex::keep(int) {}

void DirectoryIndex::release(int) {}

void DirectoryIndex::forget(HostFiles&, int) {}

namespace {

// No listing is kept: the clocks are never read.
class NoIndexClock final : public IndexClock {
 public:
  std::int64_t beforeChange() const override { return 0; }
  std::int64_t afterChange() const override { return 0; }
  std::int64_t tick() const override { return 0; }
};

}  // namespace

const IndexClock& hostIndexClock() {
  static const NoIndexClock clock;
  return clock;
}

void DirectoryIndex::noteCreated(HostFiles&, int, const std::string&,
                                 std::int64_t) {}

void DirectoryIndex::noteChanged(HostFiles&, int, std::int64_t) {}

}  // namespace drvlib::files
