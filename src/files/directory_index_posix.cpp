// The directory index on POSIX: case-insensitive lookups from kept
// listings. Each directory's listing is read once and kept for as long as
// the directory's modification time stays the same, so that unpacking thousands
// of drivers into one directory does not read the whole directory again for
// every new file, nor ask the host whether each name exists: the kept listing
// answers. Files this run creates are added to the kept listing; the
// directory's new time is then known to lie between the clock just before the
// creation and just after it, so that no stat is needed for it. Any other
// change of that time (another program's, which the host keeps in ticks of a
// few milliseconds) has the listing read again. Where the directory's times do
// not follow this machine's clock (a network file system), a re-read that finds
// nothing new turns that off, and each creation asks for the directory's time
// instead. A directory kept open for many lookups (the target subdirectory) has
// its time asked for at most once per tick of the coarse clock: a change by
// another program shows within a tick, as the directory's time itself
// does.
#include <time.h>

#include <cerrno>
#include <map>
#include <memory>
#include <vector>

#include "files/directory_index_host.hpp"
#include "files/name_table.hpp"

namespace drvlib::files {

namespace {

bool sameTime(const FileFacts& info, std::int64_t seconds,
              std::int64_t nanoseconds) {
  return info.modifiedSeconds == seconds &&
         info.modifiedNanoseconds == nanoseconds;
}

std::int64_t nanoseconds(const struct timespec& time) {
  // The seconds are widened before the multiplication, so that a narrow time_t cannot overflow: 2
  // s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 +
         static_cast<std::int64_t>(time.tv_nsec);
}

}  // namespace

class ListingIndex final : public DirectoryIndexHost {
 public:
  using Lookup = DirectoryIndex::Lookup;

  Lookup find(HostFiles& host, int dirFd,
              const std::string& component) override;
  void keep(int dirFd) override;
  void release(int dirFd) override;
  void forget(HostFiles& host, int dirFd) override;
  void useClock(const IndexClock& clock) override { clock_ = &clock; }
  std::int64_t clockBeforeCreating() const override {
    return clock_->beforeChange();
  }
  void noteCreated(HostFiles& host, int dirFd, const std::string& name,
                   std::int64_t clockBefore) override;
  void noteChanged(HostFiles& host, int dirFd,
                   std::int64_t clockBefore) override;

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

ListingIndex::Listing* ListingIndex::current(HostFiles& host, int dirFd) {
  FileFacts info;
  if (host.describe(dirFd, info) != 0) return nullptr;
  Listing& listing = listings_[info.identity];
  const std::int64_t modified =
      info.modifiedSeconds * 1'000'000'000 + info.modifiedNanoseconds;
  const bool fresh =
      listing.read &&
      (sameTime(info, listing.modifiedSeconds, listing.modifiedNanoseconds) ||
       (listing.ownChanges && modified >= listing.ownFrom &&
        modified <= listing.ownTo));
  if (!fresh) {
    std::vector<std::string> names;
    if (host.listDirectory(dirFd, names) != 0) {
      listing.read = false;
      return nullptr;
    }
    const std::size_t kept = listing.byUpperName.size();
    const bool hadOwnChanges = listing.read && listing.ownChanges;
    listing.byUpperName.clear();
    listing.byUpperName.reserve(names.size());
    for (const std::string& name : names) listing.byUpperName.add(name);
    // Nothing new but this run's own files: the directory's time did not
    // follow the clock.
    if (hadOwnChanges && listing.byUpperName.size() == kept) {
      listing.clockTimes = false;
    }
    listing.read = true;
  }
  listing.modifiedSeconds = info.modifiedSeconds;
  listing.modifiedNanoseconds = info.modifiedNanoseconds;
  listing.ownChanges = false;
  last_ = &listing;
  lastFd_ = dirFd;
  return &listing;
}

namespace {

std::int64_t clockNow(clockid_t clock) {
  struct timespec now {};
  ::clock_gettime(clock, &now);
  return nanoseconds(now);
}

class HostIndexClock final : public IndexClock {
 public:
  // The coarse clock is never ahead of the time the host gives a change.
  std::int64_t beforeChange() const override {
    return clockNow(CLOCK_REALTIME_COARSE);
  }
  std::int64_t afterChange() const override { return clockNow(CLOCK_REALTIME); }
  std::int64_t tick() const override {
    return clockNow(CLOCK_MONOTONIC_COARSE);
  }
};

}  // namespace

const IndexClock& hostIndexClock() {
  // Static, as each index holds a pointer to it by default.
  static const HostIndexClock clock;
  return clock;
}

void ListingIndex::keep(int dirFd) {
  keptFd_ = dirFd;
  kept_ = nullptr;
  keptCheckedAt_ = -1;
}

void ListingIndex::release(int dirFd) {
  if (dirFd != keptFd_) return;
  keptFd_ = -1;
  kept_ = nullptr;
  if (lastFd_ == dirFd) {
    last_ = nullptr;
    lastFd_ = -1;
  }
}

void ListingIndex::forget(HostFiles& host, int dirFd) {
  FileFacts info;
  if (host.describe(dirFd, info) != 0) return;
  const auto it = listings_.find(info.identity);
  if (it != listings_.end()) it->second.read = false;
  keptCheckedAt_ = -1;
}

const ListingIndex::Listing* ListingIndex::listingFor(HostFiles& host,
                                                      int dirFd) {
  if (dirFd == keptFd_ && kept_ != nullptr && kept_->read &&
      clock_->tick() == keptCheckedAt_) {
    last_ = kept_;
    lastFd_ = dirFd;
    return kept_;
  }
  const Listing* listing = current(host, dirFd);
  if (dirFd == keptFd_) {
    kept_ = listing == nullptr ? nullptr : last_;
    keptCheckedAt_ = clock_->tick();
  }
  return listing;
}

ListingIndex::Lookup ListingIndex::find(HostFiles& host, int dirFd,
                                        const std::string& component) {
  const Listing* listing = listingFor(host, dirFd);
  if (listing == nullptr) {
    const int error = errno;
    FileFacts entry;
    if (host.describeEntry(dirFd, component.c_str(), Links::kEntryItself,
                           entry) == 0) {
      return {component, 0};
    }
    return {std::nullopt, error != 0 ? error : EACCES};
  }
  const std::string* name = listing->byUpperName.find(component);
  if (name == nullptr) return {};
  return {*name, 0};
}

void ListingIndex::noteCreated(HostFiles& host, int dirFd,
                               const std::string& name,
                               std::int64_t clockBefore) {
  noteChange(host, dirFd, &name, clockBefore);
}

void ListingIndex::noteChanged(HostFiles& host, int dirFd,
                               std::int64_t clockBefore) {
  noteChange(host, dirFd, nullptr, clockBefore);
}

void ListingIndex::noteChange(HostFiles& host, int dirFd,
                              const std::string* name,
                              std::int64_t clockBefore) {
  Listing* listing = nullptr;
  FileFacts info;
  if (dirFd == lastFd_ && last_ != nullptr && last_->clockTimes) {
    listing = last_;
  } else {
    if (host.describe(dirFd, info) != 0) return;
    const auto it = listings_.find(info.identity);
    if (it == listings_.end()) return;
    listing = &it->second;
    if (listing->clockTimes) info = {};
  }
  last_ = nullptr;
  lastFd_ = -1;
  if (!listing->read) return;
  if (name != nullptr) listing->byUpperName.add(*name);
  if (!listing->clockTimes) {
    // The directory's time as the host gave it after the creation.
    if (info.modifiedSeconds != 0 || info.modifiedNanoseconds != 0) {
      listing->modifiedSeconds = info.modifiedSeconds;
      listing->modifiedNanoseconds = info.modifiedNanoseconds;
    }
    return;
  }
  if (!listing->ownChanges) {
    listing->ownChanges = true;
    listing->ownFrom = clockBefore;
  }
  listing->ownTo = clock_->afterChange();
}

std::unique_ptr<DirectoryIndexHost> makeDirectoryIndexHost() {
  return std::make_unique<ListingIndex>();
}

}  // namespace drvlib::files
