#include "files/replacement.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>

#include "files/host_errors.hpp"
#include "files/opener.hpp"

namespace drvlib::files {

TemporaryName temporaryName(bool afresh) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static constexpr std::uint64_t kLetterCount = sizeof kLetters - 1;
  // Seeded once from the host's entropy and the clock.
  static std::mt19937_64 random([] {
    std::random_device device;
    const auto now = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return (static_cast<std::uint64_t>(device()) << 32) ^ device() ^ now;
  }());
  static std::uint64_t next = random();
  if (afresh) next = random();
  // Six letters from one number: 62 to the 6th is below 2 to the 36th.
  TemporaryName name;
  std::memcpy(name.text, ".drvlib-XXXXXX.tmp", sizeof name.text);
  std::uint64_t draw = next++;
  for (std::size_t i = 8; i < 14; ++i) {
    name.text[i] = kLetters[draw % kLetterCount];
    draw /= kLetterCount;
  }
  return name;
}

void notePendingTemporary(int directoryFd, const char* name) {
  pendingTemporary.directoryFd.store(-1);
  const std::size_t length =
      std::min(std::strlen(name), sizeof pendingTemporary.name - 1);
  std::copy_n(name, length, pendingTemporary.name);
  pendingTemporary.name[length] = '\0';
  pendingTemporary.directoryFd.store(directoryFd);
}

void refuseAsTarget(FileSystem& fileSystem, int directoryFd,
                    const std::string& name, Step step) {
  FileFacts info;
  if (fileSystem.host().describeEntry(directoryFd, name.c_str(),
                                      Links::kEntryItself, info) != 0) {
    return;
  }
  if (info.kind == EntryKind::kDirectory) {
    raiseFailure(FailureCode::kPathFileAccessError, step, EISDIR);
  }
  if (info.kind != EntryKind::kLink) {
    fileSystem.refuseIfGuarded(info.identity, step);
  }
}

Replacement::Replacement(FileSystem& fileSystem, int directoryFd,
                         const TemporaryName& temporaryName,
                         std::string finalName, std::string checkedName,
                         bool keepExisting)
    : fileSystem_(&fileSystem),
      directoryFd_(directoryFd),
      temporaryName_(temporaryName),
      finalName_(std::move(finalName)),
      checkedName_(std::move(checkedName)),
      keepExisting_(keepExisting) {}

Replacement::Replacement(Replacement&& other) noexcept
    : fileSystem_(other.fileSystem_),
      directoryFd_(other.directoryFd_),
      temporaryName_(other.temporaryName_),
      finalName_(std::move(other.finalName_)),
      checkedName_(std::move(other.checkedName_)),
      keepExisting_(other.keepExisting_),
      pending_(std::exchange(other.pending_, false)),
      kept_(other.kept_),
      placedName_(std::move(other.placedName_)) {}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    discard();
    fileSystem_ = other.fileSystem_;
    directoryFd_ = other.directoryFd_;
    temporaryName_ = other.temporaryName_;
    finalName_ = std::move(other.finalName_);
    checkedName_ = std::move(other.checkedName_);
    keepExisting_ = other.keepExisting_;
    pending_ = std::exchange(other.pending_, false);
    kept_ = other.kept_;
    placedName_ = std::move(other.placedName_);
  }
  return *this;
}

void Replacement::discard() noexcept {
  if (!pending_) return;
  pending_ = false;
  clearPendingTemporary();
  const int saved = errno;
  DirectoryIndex& index = fileSystem_->index();
  const std::int64_t clockBefore = index.clockBeforeCreating();
  if (fileSystem_->host().removeAt(directoryFd_, temporaryName_.text) == 0) {
    index.noteChanged(fileSystem_->host(), directoryFd_, clockBefore);
  }
  errno = saved;
}

bool Replacement::place(Step step) {
  HostFiles& host = fileSystem_->host();
  DirectoryIndex& index = fileSystem_->index();
  // The name is looked up again now: a file that appeared in another case
  // since the opening is the one replaced, so that no two names that differ
  // only in case are left where there was one.
  const DirectoryIndex::Lookup match =
      index.find(host, directoryFd_, finalName_);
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
      refuseAsTarget(*fileSystem_, directoryFd_, target, step);
    } catch (...) {
      discard();
      throw;
    }
  }
  const std::int64_t clockBefore = index.clockBeforeCreating();
  // A name the listing does not hold is taken in one step that refuses a
  // file made under it since, so that a new name asks for no look at an
  // old file. Refused (that file, or a file system that cannot do it), the
  // name is replaced as any is, the old file's permission bits kept.
  const bool placed = !match.name && !keepExisting_ &&
                      host.replaceByRename(directoryFd_, temporaryName_.text,
                                           target.c_str(), true) == 0;
  if (!placed && host.replaceByRename(directoryFd_, temporaryName_.text,
                                      target.c_str(), keepExisting_) != 0) {
    const int error = errno;
    discard();
    if (error == EEXIST && keepExisting_) {
      // Another program made the file since the lookup: it stays.
      index.forget(host, directoryFd_);
      kept_ = true;
      placedName_ = std::move(target);
      return false;
    }
    raiseFailure(openFailure(error, Access::kBinary, true), step, error);
  }
  pending_ = false;
  clearPendingTemporary();
  index.noteCreated(host, directoryFd_, target, clockBefore);
  placedName_ = std::move(target);
  return true;
}

}  // namespace drvlib::files
