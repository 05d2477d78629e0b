// The directory index's calls, the same on every host: each goes to the
// host's index.
#include "files/directory_index.hpp"

#include "files/directory_index_host.hpp"

namespace drvlib::files {

DirectoryIndex::DirectoryIndex() : host_(makeDirectoryIndexHost()) {}
DirectoryIndex::~DirectoryIndex() = default;
DirectoryIndex::DirectoryIndex(DirectoryIndex&&) noexcept = default;
DirectoryIndex& DirectoryIndex::operator=(DirectoryIndex&&) noexcept = default;

DirectoryIndex::Lookup DirectoryIndex::find(HostFiles& host, int dirFd,
                                            const std::string& component) {
  return host_->find(host, dirFd, component);
}

void DirectoryIndex::keep(int dirFd) { host_->keep(dirFd); }

void DirectoryIndex::release(int dirFd) { host_->release(dirFd); }

void DirectoryIndex::forget(HostFiles& host, int dirFd) {
  host_->forget(host, dirFd);
}

void DirectoryIndex::useClock(const IndexClock& clock) {
  host_->useClock(clock);
}

std::int64_t DirectoryIndex::clockBeforeCreating() const {
  return host_->clockBeforeCreating();
}

void DirectoryIndex::noteCreated(HostFiles& host, int dirFd,
                                 const std::string& name,
                                 std::int64_t clockBefore) {
  host_->noteCreated(host, dirFd, name, clockBefore);
}

void DirectoryIndex::noteChanged(HostFiles& host, int dirFd,
                                 std::int64_t clockBefore) {
  host_->noteChanged(host, dirFd, clockBefore);
}

}  // namespace drvlib::files
