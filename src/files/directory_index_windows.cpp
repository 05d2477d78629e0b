// On Windows the look-up is the host's own: NTFS and FAT compare names
// case-insensitively, so a component is found by opening it as it stands,
// and no listing needs to be kept.
#include <memory>

#include "files/directory_index_host.hpp"

namespace drvlib::files {

namespace {

class HostLookup final : public DirectoryIndexHost {
 public:
  DirectoryIndex::Lookup find(HostFiles& host, int dirFd,
                              const std::string& component) override {
    FileFacts entry;
    if (host.describeEntry(dirFd, component.c_str(), Links::kFollow, entry) !=
        0) {
      return {};
    }
    return {component, 0};
  }
  void keep(int) override {}
  void release(int) override {}
  void forget(HostFiles&, int) override {}
  void useClock(const IndexClock& clock) override { clock_ = &clock; }
  std::int64_t clockBeforeCreating() const override {
    return clock_->beforeChange();
  }
  void noteCreated(HostFiles&, int, const std::string&, std::int64_t) override {
  }
  void noteChanged(HostFiles&, int, std::int64_t) override {}

 private:
  const IndexClock* clock_ = &hostIndexClock();
};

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

std::unique_ptr<DirectoryIndexHost> makeDirectoryIndexHost() {
  return std::make_unique<HostLookup>();
}

}  // namespace drvlib::files
