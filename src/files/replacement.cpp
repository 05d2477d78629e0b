#include "files/replacement.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "files/host_entropy.hpp"
#include "files/host_errors.hpp"

namespace drvlib::files {

TemporaryName temporaryName() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static constexpr unsigned kLetterCount = sizeof kLetters - 1;
  // Each letter is drawn afresh from the host's entropy, taken a block at a
  // time: no name tells anything of the next. A byte at or above the last
  // whole multiple of 62 is passed over, so that every letter is as likely.
  static std::array<std::uint8_t, 256> pool{};
  static std::size_t used = pool.size();
  constexpr unsigned kFair = 256 - 256 % kLetterCount;
  TemporaryName name;
  std::memcpy(name.text, ".drvlib-XXXXXX.tmp", sizeof name.text);
  for (std::size_t i = 8; i < 14;) {
    if (used == pool.size()) {
      fillFromHostEntropy(pool);
      used = 0;
    }
    const unsigned byte = pool[used++];
    if (byte < kFair) name.text[i++] = kLetters[byte % kLetterCount];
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

void refuseAsTarget(HostFiles& host, Guard& guard, int directoryFd,
                    const std::string& name, Step step) {
  FileFacts info;
  if (host.describeEntry(directoryFd, name.c_str(), Links::kEntryItself,
                         info) != 0) {
    return;
  }
  if (info.kind == EntryKind::kDirectory) {
    raiseFailure(FailureCode::kPathFileAccessError, step, EISDIR);
  }
  if (info.kind != EntryKind::kLink) {
    guard.refuseIfGuarded(info.identity, step);
  }
}

Replacement::Replacement(HostFiles& host, DirectoryIndex& index, Guard& guard,
                         int directoryFd,
                         const std::optional<TemporaryName>& temporaryName,
                         std::string finalName, std::string checkedName,
                         bool keepExisting)
    : host_(&host),
      index_(&index),
      guard_(&guard),
      directoryFd_(directoryFd),
      temporaryName_(temporaryName.value_or(TemporaryName{})),
      finalName_(std::move(finalName)),
      checkedName_(std::move(checkedName)),
      keepExisting_(keepExisting),
      unnamed_(!temporaryName),
      pending_(temporaryName.has_value()) {}

Replacement::Replacement(Replacement&& other) noexcept
    : host_(other.host_),
      index_(other.index_),
      guard_(other.guard_),
      directoryFd_(other.directoryFd_),
      temporaryName_(other.temporaryName_),
      finalName_(std::move(other.finalName_)),
      checkedName_(std::move(other.checkedName_)),
      keepExisting_(other.keepExisting_),
      unnamed_(other.unnamed_),
      pending_(std::exchange(other.pending_, false)),
      kept_(other.kept_),
      lost_(other.lost_),
      placedName_(std::move(other.placedName_)) {}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
  if (this != &other) {
    discard();
    host_ = other.host_;
    index_ = other.index_;
    guard_ = other.guard_;
    directoryFd_ = other.directoryFd_;
    temporaryName_ = other.temporaryName_;
    finalName_ = std::move(other.finalName_);
    checkedName_ = std::move(other.checkedName_);
    keepExisting_ = other.keepExisting_;
    unnamed_ = other.unnamed_;
    pending_ = std::exchange(other.pending_, false);
    kept_ = other.kept_;
    lost_ = other.lost_;
    placedName_ = std::move(other.placedName_);
  }
  return *this;
}

void Replacement::discard() noexcept {
  if (!pending_) return;
  pending_ = false;
  clearPendingTemporary();
  const int saved = errno;
  DirectoryIndex& index = *index_;
  const std::int64_t clockBefore = index.clockBeforeCreating();
  if (host_->removeAt(directoryFd_, temporaryName_.text) == 0) {
    index.noteChanged(*host_, directoryFd_, clockBefore);
  }
  errno = saved;
}

void Replacement::nameTemporary(int fd, Step step) {
  HostFiles& host = *host_;
  DirectoryIndex& index = *index_;
  for (int attempt = 0;; ++attempt) {
    temporaryName_ = files::temporaryName();
    notePendingTemporary(directoryFd_, temporaryName_.text);
    const std::int64_t clockBefore = index.clockBeforeCreating();
    if (host.linkUnnamed(fd, directoryFd_, temporaryName_.text) == 0) {
      pending_ = true;
      unnamed_ = false;
      index.noteChanged(host, directoryFd_, clockBefore);
      return;
    }
    clearPendingTemporary();
    if (errno != EEXIST || attempt == 100) {
      raiseFailure(openFailure(errno, Access::kBinary, true), step, errno);
    }
  }
}

// Never inlined into OpenFile::close: under Node, where each function is
// compiled at its first call, a run that replaces no file never compiles
// it.
[[gnu::noinline]] bool Replacement::place(Step step, int fd,
                                          const std::function<void()>& close) {
  HostFiles& host = *host_;
  DirectoryIndex& index = *index_;
  std::string target;
  bool listed = false;
  try {
    // The name is looked up again now: a file that appeared in another case
    // since the opening is the one replaced, so that no two names that
    // differ only in case are left where there was one.
    const DirectoryIndex::Lookup match =
        index.find(host, directoryFd_, finalName_);
    if (match.unlistedError != 0) {
      raiseFailure(openFailure(match.unlistedError, Access::kBinary, false),
                   step, match.unlistedError);
    }
    listed = match.name.has_value();
    target = match.name.value_or(finalName_);
    if (listed && keepExisting_) {
      close();
      discard();
      kept_ = true;
      placedName_ = std::move(target);
      return false;
    }
    if (listed && target != checkedName_) {
      refuseAsTarget(*host_, *guard_, directoryFd_, target, step);
    }
    if (unnamed_ && !listed) {
      // A name still free is taken by the link itself, which refuses a
      // file made under it since.
      const std::int64_t clockBefore = index.clockBeforeCreating();
      if (host.linkUnnamed(fd, directoryFd_, target.c_str()) == 0) {
        close();
        index.noteCreated(host, directoryFd_, target, clockBefore);
        placedName_ = std::move(target);
        return true;
      }
      const int error = errno;
      if (error != EEXIST) {
        raiseFailure(openFailure(error, Access::kBinary, true), step, error);
      }
      index.forget(host, directoryFd_);
      if (keepExisting_) {
        // Another program made the file since the lookup: it stays.
        close();
        kept_ = true;
        placedName_ = std::move(target);
        return false;
      }
      // Replaced as any existing file is.
      listed = true;
      refuseAsTarget(*host_, *guard_, directoryFd_, target, step);
    }
    if (unnamed_) nameTemporary(fd, step);
    // The permission bits a user gave the file being replaced stay its
    // own, set through the open file: a name may meanwhile be a link to
    // anything.
    if (listed && !keepExisting_) {
      host.keepPermissionsOf(fd, directoryFd_, target.c_str());
    }
    // The temporary name must still be the file written: another program
    // that can write into the directory may have put anything under it.
    FileFacts own;
    if (host.describe(fd, own) != 0) {
      raiseFailure(transferFailure(errno, false), step, errno);
    }
    FileFacts named;
    const bool ours = host.describeEntry(directoryFd_, temporaryName_.text,
                                         Links::kEntryItself, named) == 0 &&
                      named.kind == own.kind && named.identity == own.identity;
    close();
    if (!ours) {
      // What the name holds now is another program's: it stays.
      pending_ = false;
      clearPendingTemporary();
      index.forget(host, directoryFd_);
      lost_ = true;
      placedName_ = std::move(target);
      return false;
    }
  } catch (...) {
    discard();
    throw;
  }
  const std::int64_t clockBefore = index.clockBeforeCreating();
  // A name the listing does not hold is taken in one step that refuses a
  // file made under it since, so that a new name asks for no look at an
  // old file. Refused (that file, or a file system that cannot do it), the
  // name is replaced as any is.
  const bool placed = !listed && !keepExisting_ &&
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
