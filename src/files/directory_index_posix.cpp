/*
 * Answers name lookups from listings kept per directory identity, and works a run's own file
 * creations into them without reading the directory again. A lookup goes through listingFor to
 * current, which compares the directory's modification time with the stored one and reads the
 * names again on a mismatch. A creation is noted after the lookup that preceded it, and reuses the
 * listing that lookup left in last_. It opens or widens a window of clock times, which the next
 * call of current accepts as this run's own change.
 */
#include "files/directory_index.hpp"

#include <time.h>

#include <cerrno>
#include <vector>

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

DirectoryIndex::Listing* DirectoryIndex::current(HostFiles& host, int dirFd) {
  FileFacts info;
  // The time is taken before the names are read: a change made during the reading then leaves a
  // later time than the one stored, and shows at the next check.
  if (host.describe(dirFd, info) != 0) return nullptr;
  // A first visit inserts an unread listing. Map nodes do not move and none is erased here, so
  // last_ and kept_ may point at them.
  Listing& listing = listings_[info.identity];
  const std::int64_t modified =
      info.modifiedSeconds * 1'000'000'000 + info.modifiedNanoseconds;
  // With a window of 100 to 250, a directory time of 180 counts as this run's change. That time is
  // stored below and the window dropped, so the next check needs exactly 180.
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

void DirectoryIndex::keep(int dirFd) {
  keptFd_ = dirFd;
  kept_ = nullptr;
  keptCheckedAt_ = -1;
}

void DirectoryIndex::release(int dirFd) {
  if (dirFd != keptFd_) return;
  keptFd_ = -1;
  kept_ = nullptr;
  // The host may give the same descriptor number to another directory later; a remembered one
  // would send its new names to the wrong listing.
  if (lastFd_ == dirFd) {
    last_ = nullptr;
    lastFd_ = -1;
  }
}

void DirectoryIndex::forget(HostFiles& host, int dirFd) {
  FileFacts info;
  if (host.describe(dirFd, info) != 0) return;
  const auto it = listings_.find(info.identity);
  if (it != listings_.end()) it->second.read = false;
  keptCheckedAt_ = -1;
}

const DirectoryIndex::Listing* DirectoryIndex::listingFor(HostFiles& host,
                                                          int dirFd) {
  if (dirFd == keptFd_ && kept_ != nullptr && kept_->read &&
      clock_->tick() == keptCheckedAt_) {
    // A noted change clears last_, so it is set again here for the next creation.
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

DirectoryIndex::Lookup DirectoryIndex::find(HostFiles& host, int dirFd,
                                            const std::string& component) {
  const Listing* listing = listingFor(host, dirFd);
  if (listing == nullptr) {
    // Saved first, as the next host call may overwrite errno.
    const int error = errno;
    FileFacts entry;
    if (host.describeEntry(dirFd, component.c_str(), Links::kEntryItself,
                           entry) == 0) {
      return {component, 0};
    }
    // An error of 0 would read as a plain missing name, so EACCES stands in for it.
    return {std::nullopt, error != 0 ? error : EACCES};
  }
  const std::string* name = listing->byUpperName.find(component);
  if (name == nullptr) return {};
  return {*name, 0};
}

void DirectoryIndex::noteCreated(HostFiles& host, int dirFd,
                                 const std::string& name,
                                 std::int64_t clockBefore) {
  noteChange(host, dirFd, &name, clockBefore);
}

void DirectoryIndex::noteChanged(HostFiles& host, int dirFd,
                                 std::int64_t clockBefore) {
  noteChange(host, dirFd, nullptr, clockBefore);
}

void DirectoryIndex::noteChange(HostFiles& host, int dirFd,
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
    // This stat served only to find the listing; the window below covers the time.
    if (listing->clockTimes) info = {};
  }
  last_ = nullptr;
  lastFd_ = -1;
  // An unread listing is read whole at the next lookup, the new file included.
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
  // Only the first change sets the start: creations at 100 to 120 and 300 to 320 leave one window
  // of 100 to 320.
  if (!listing->ownChanges) {
    listing->ownChanges = true;
    listing->ownFrom = clockBefore;
  }
  listing->ownTo = clock_->afterChange();
}

}  // namespace drvlib::files
