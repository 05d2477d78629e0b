#include "files/replacement.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>

#include "files/host_errors.hpp"

namespace drvlib::files {

std::string temporaryName() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Seeded once from the host's entropy and the clock: two runs in one
  // directory draw different names, and a name taken already is drawn
  // again by the caller.
  static std::mt19937_64 random([] {
    std::random_device device;
    const auto now = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^ now;
  }());
  // Six letters from one draw: 62 to the 6th is below 2 to the 36th.
  char name[] = ".drvlib-XXXXXX.tmp";
  std::uint64_t draw = random();
  for (std::size_t i = 8; i < 14; ++i) {
    name[i] = kLetters[draw % (sizeof kLetters - 1)];
    draw /= sizeof kLetters - 1;
  }
  return name;
}

Replacement::Replacement(HostFiles& host, DirectoryIndex& index,
                         int directoryFd, std::string temporaryName,
                         std::string finalName, std::string checkedName,
                         bool keepExisting, TargetCheck check)
    : host_(host),
      index_(index),
      directoryFd_(directoryFd),
      temporaryName_(std::move(temporaryName)),
      finalName_(std::move(finalName)),
      checkedName_(std::move(checkedName)),
      keepExisting_(keepExisting),
      check_(std::move(check)) {}

void notePendingTemporary(int directoryFd, const std::string& name) {
  pendingTemporary.directoryFd.store(-1);
  const std::size_t length =
      std::min(name.size(), sizeof pendingTemporary.name - 1);
  std::copy_n(name.data(), length, pendingTemporary.name);
  pendingTemporary.name[length] = '\0';
  pendingTemporary.directoryFd.store(directoryFd);
}

void Replacement::discard() noexcept {
  if (!pending_) return;
  pending_ = false;
  clearPendingTemporary();
  const int saved = errno;
  host_.removeAt(directoryFd_, temporaryName_.c_str());
  errno = saved;
}

bool Replacement::place(Step step) {
  // The name is looked up again now: a file that appeared in another case
  // since the opening is the one replaced, so that no two names that differ
  // only in case are left where there was one.
  const DirectoryIndex::Lookup match =
      index_.find(host_, directoryFd_, finalName_);
  if (match.unlistedError != 0) {
    discard();
    raiseFailure(openFailure(match.unlistedError, Access::kBinary, false), step,
                 match.unlistedError);
  }
  std::string target = match.name.value_or(finalName_);
  if (match.name && keepExisting_) {
    discard();
    kept_ = true;
    placedName_ = std::move(target);
    return false;
  }
  if (match.name && target != checkedName_) {
    try {
      check_(target, step);
    } catch (...) {
      discard();
      throw;
    }
  }
  const std::int64_t clockBefore = index_.clockBeforeCreating();
  // A name the listing does not hold is taken in one step that refuses a
  // file made under it since, so that a new name asks for no look at an
  // old file. Refused (that file, or a file system that cannot do it), the
  // name is replaced as any is, the old file's permission bits kept.
  const bool placed =
      !match.name && !keepExisting_ &&
      host_.replaceByRename(directoryFd_, temporaryName_.c_str(),
                            target.c_str(), true) == 0;
  if (!placed && host_.replaceByRename(directoryFd_, temporaryName_.c_str(),
                                       target.c_str(), keepExisting_) != 0) {
    const int error = errno;
    discard();
    if (error == EEXIST && keepExisting_) {
      // Another program made the file since the lookup: it stays.
      index_.forget(host_, directoryFd_);
      kept_ = true;
      placedName_ = std::move(target);
      return false;
    }
    raiseFailure(openFailure(error, Access::kBinary, true), step, error);
  }
  pending_ = false;
  clearPendingTemporary();
  index_.noteCreated(host_, directoryFd_, target, clockBefore);
  placedName_ = std::move(target);
  return true;
}

}  // namespace drvlib::files
