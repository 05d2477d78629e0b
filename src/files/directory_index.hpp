// Case-insensitive lookups in host directories. Each directory's listing is
// read once and kept for as long as the directory's modification time stays
// the same, so that unpacking thousands of drivers into one directory does
// not read the whole directory again for every new file, nor ask the host
// whether each name exists: the kept listing answers. Files this run creates
// are added to the kept listing; the directory's new time is then known to
// lie between the clock just before the creation and just after it, so that
// no stat is needed for it. Any other change of that time (another
// program's, which the host keeps in ticks of a few milliseconds) has the
// listing read again. Where the directory's times do not follow this
// machine's clock (a network file system), a re-read that finds nothing new
// turns that off, and each creation asks for the directory's time instead.
// A directory kept open for many lookups (the target subdirectory) has its
// time asked for at most once per tick of the coarse clock: a change by
// another program shows within a tick, as the directory's time itself
// does.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "files/host_files.hpp"
#include "files/name_table.hpp"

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

class DirectoryIndex {
 public:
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
  void useClock(const IndexClock& clock) { clock_ = &clock; }

  // The clock, to be taken just before a file is created (nanoseconds).
  std::int64_t clockBeforeCreating() const { return clock_->beforeChange(); }

  // A file this run created in `dirFd`, with the clock taken just before;
  // the kept listing takes it in.
  void noteCreated(HostFiles& host, int dirFd, const std::string& name,
                   std::int64_t clockBefore);
  // A file this run created in `dirFd` that nothing looks up (a temporary
  // file, renamed or removed before the run goes on): the directory's new
  // time is taken in, the listing gains no name.
  void noteChanged(HostFiles& host, int dirFd, std::int64_t clockBefore);

 private:
  struct Listing {
    bool read = false;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    // This run created files in the directory since its time was taken,
    // while the clock read from ownFrom to ownTo.
    bool ownChanges = false;
    std::int64_t ownFrom = 0;
    std::int64_t ownTo = 0;
    // The directory's times follow this machine's clock.
    bool clockTimes = true;
    // Upper-cased name to the first host name in byte order that has it.
    NameTable byUpperName;
  };
  using DirectoryKey = FileIdentity;

  // The kept listing of `dirFd`, read again when it may be stale; nullptr,
  // errno set, when the directory cannot be listed.
  Listing* current(HostFiles& host, int dirFd);
  // The listing `find` answers from: the kept one within its tick, else
  // current().
  const Listing* listingFor(HostFiles& host, int dirFd);
  // A change of `dirFd` by this run, adding `name` to its listing if given.
  void noteChange(HostFiles& host, int dirFd, const std::string* name,
                  std::int64_t clockBefore);

  const IndexClock* clock_ = &hostIndexClock();
  std::map<DirectoryKey, Listing> listings_;
  // The directory looked up last, so that noteCreated needs no stat.
  Listing* last_ = nullptr;
  int lastFd_ = -1;
  // The kept directory, its listing, and the coarse clock when its time was
  // last asked for.
  int keptFd_ = -1;
  Listing* kept_ = nullptr;
  std::int64_t keptCheckedAt_ = -1;
};

}  // namespace drvlib::files
