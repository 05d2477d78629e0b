// Case-insensitive lookups in host directories, the host's way: on POSIX
// from a kept listing of each directory (directory_index_posix.cpp says
// when it is read again), on Windows by the host's own look-up, as its file
// systems compare names case-insensitively. Files this run creates are
// told to the index, so that a kept listing stays true.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "files/host_files.hpp"

namespace drvlib::files {

// The clocks the index reads, in nanoseconds: the host's own, or one a test
// sets so that the times are known.
class IndexClock {
 public:
  virtual ~IndexClock() = default;
  // Never ahead of the time the host gives a change: read just before a
  // file is created.
  virtual std::int64_t beforeChange() const = 0;
  // Never behind it: read just after.
  virtual std::int64_t afterChange() const = 0;
  // The coarse tick within which a kept directory's time is asked for once.
  virtual std::int64_t tick() const = 0;
};

// The host's clocks.
const IndexClock& hostIndexClock();

class DirectoryIndexHost;

class DirectoryIndex {
 public:
  DirectoryIndex();
  ~DirectoryIndex();
  DirectoryIndex(DirectoryIndex&&) noexcept;
  DirectoryIndex& operator=(DirectoryIndex&&) noexcept;

  struct Lookup {
    std::optional<std::string> name;  // the host entry, when there is one
    // The host error that refused reading the directory, when it cannot be
    // listed and holds no entry of the exact name: whether a name of
    // another case is there cannot be told. 0 otherwise.
    int unlistedError = 0;
  };

  // The host entry of `dirFd` named `component` (upper case), compared with
  // ASCII upper-casing only: an exact match wins, otherwise the first match
  // in byte order. A directory that cannot be listed (search permission
  // only, a read error) is never taken as empty: the exact name is used
  // when it exists.
  Lookup find(HostFiles& host, int dirFd, const std::string& component);

  // `dirFd` stays open, naming the same directory, until release(dirFd).
  void keep(int dirFd);
  void release(int dirFd);

  // The kept listing of `dirFd` may be stale: it is read again at the next
  // lookup.
  void forget(HostFiles& host, int dirFd);

  // The index reads `clock` from now on; it must outlive the index.
  void useClock(const IndexClock& clock);

  // The clock, to be taken just before a file is created (nanoseconds).
  std::int64_t clockBeforeCreating() const;

  // A file this run created in `dirFd`, with the clock taken just before;
  // the kept listing takes it in.
  void noteCreated(HostFiles& host, int dirFd, const std::string& name,
                   std::int64_t clockBefore);
  // A file this run created in `dirFd` that nothing looks up (a temporary
  // file, renamed or removed before the run goes on): the directory's new
  // time is taken in, the listing gains no name.
  void noteChanged(HostFiles& host, int dirFd, std::int64_t clockBefore);

 private:
  std::unique_ptr<DirectoryIndexHost> host_;
};

}  // namespace drvlib::files
