// What a host gives the directory index (directory_index.cpp): the index
// itself, the host's way, and the host's clocks. Defined in the host's
// directory-index file; for the host files only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/directory_index.hpp"

namespace drvlib::files {

// The calls of DirectoryIndex, as each host answers them.
class DirectoryIndexHost {
 public:
  virtual ~DirectoryIndexHost() = default;
  virtual DirectoryIndex::Lookup find(HostFiles& host, int dirFd,
                                      const std::string& component) = 0;
  virtual void keep(int dirFd) = 0;
  virtual void release(int dirFd) = 0;
  virtual void forget(HostFiles& host, int dirFd) = 0;
  virtual void useClock(const IndexClock& clock) = 0;
  virtual std::int64_t clockBeforeCreating() const = 0;
  virtual void noteCreated(HostFiles& host, int dirFd, const std::string& name,
                           std::int64_t clockBefore) = 0;
  virtual void noteChanged(HostFiles& host, int dirFd,
                           std::int64_t clockBefore) = 0;
};

// A new index of the host's kind, reading hostIndexClock().
std::unique_ptr<DirectoryIndexHost> makeDirectoryIndexHost();

}  // namespace drvlib::files
