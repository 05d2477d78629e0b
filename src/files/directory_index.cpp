/*
 * Finds the real spelling of a name in a directory whatever its ASCII case. Listings are cached by
 * device and inode and reused while the directory's modification time is unchanged. A lookup tries
 * the exact name first and then the cache, and noteCreated keeps the cache in step with the
 * program's own new files.
 */
#include "files/directory_index.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "text/ascii_text.hpp"

namespace drvlib::files {

namespace {

bool sameTime(const struct stat& info, std::int64_t seconds,
              std::int64_t nanoseconds) {
  return info.st_mtim.tv_sec == seconds && info.st_mtim.tv_nsec == nanoseconds;
}

void addName(std::unordered_map<std::string, std::string>& byUpperName,
             const std::string& name) {
  auto [it, added] = byUpperName.try_emplace(text::upperAscii(name), name);
  // Of names differing only in case the smallest in byte order wins, whatever order the host lists
  // them in: FOO beats Foo.
  if (!added && name < it->second) it->second = name;
}

}  // namespace

DirectoryIndex::Listing* DirectoryIndex::current(HostFiles& host, int dirFd) {
  struct stat info {};
  if (host.stat(dirFd, &info) != 0) return nullptr;
  Listing& listing = listings_[{info.st_dev, info.st_ino}];
  if (listing.read &&
      sameTime(info, listing.modifiedSeconds, listing.modifiedNanoseconds)) {
    return &listing;
  }
  std::vector<std::string> names;
  // The time was taken before this read, so a change during it shows as a newer time and forces
  // another read.
  if (host.listDirectory(dirFd, names) != 0) return nullptr;
  listing.byUpperName.clear();
  for (const std::string& name : names) addName(listing.byUpperName, name);
  listing.read = true;
  listing.modifiedSeconds = info.st_mtim.tv_sec;
  listing.modifiedNanoseconds = info.st_mtim.tv_nsec;
  return &listing;
}

std::optional<std::string> DirectoryIndex::find(HostFiles& host, int dirFd,
                                                const std::string& component) {
  // O_PATH tests for existence without opening the file for I/O, and O_NOFOLLOW lets a dangling
  // link count.
  const int probe =
      host.openAt(dirFd, component.c_str(), O_PATH | O_NOFOLLOW, 0);
  if (probe >= 0) {
    host.close(probe);
    return component;
  }
  const Listing* listing = current(host, dirFd);
  if (listing == nullptr) return std::nullopt;
  // Keys are upper case, so component matches here only if it is already upper case.
  const auto it = listing->byUpperName.find(component);
  if (it == listing->byUpperName.end()) return std::nullopt;
  return it->second;
}

void DirectoryIndex::noteCreated(HostFiles& host, int dirFd,
                                 const std::string& name) {
  struct stat info {};
  if (host.stat(dirFd, &info) != 0) return;
  const auto it = listings_.find({info.st_dev, info.st_ino});
  if (it == listings_.end()) return;
  addName(it->second.byUpperName, name);
  // Taking the new time spares a full read at the next lookup.
  it->second.modifiedSeconds = info.st_mtim.tv_sec;
  it->second.modifiedNanoseconds = info.st_mtim.tv_nsec;
}

}  // namespace drvlib::files
