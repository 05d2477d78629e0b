/*
 * Builds, fills, inspects and empties the directory tree that a fuzz run works in. The helpers
 * take a directory descriptor and reach entries relative to it, so none depends on the current
 * directory. The workspace is made once per process, and its exit handler reuses the same emptying
 * routine before removing the directory itself. A host call whose failure would spoil a run ends
 * in an abort, which skips exit handlers, so the tree then stays on disk.
 */
#include "fuzz_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace drvlib::fuzz {

[[noreturn]] void hostTrouble(const char* what) {
  std::fprintf(stderr, "\nfuzz harness: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

void removeBelow(int dirFd) {
  // Opening "." anew gives a descriptor with its own read position. `closedir` closes that one,
  // and the caller's `dirFd` stays open and unmoved.
  const int copy = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) hostTrouble("open for emptying");
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) hostTrouble("fdopendir");
  // The names are gathered before anything is removed, since a directory changed during a
  // `readdir` walk may or may not still report the affected entries.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 &&
        std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    struct stat info {};
    // Links are not followed: a link to a directory is unlinked like a file, and what it points to
    // is left alone.
    if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      hostTrouble("fstatat");
    }
    if (S_ISDIR(info.st_mode)) {
      const int sub =
          ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub < 0) hostTrouble("open subdirectory");
      // Emptied first, because a directory can only be removed once nothing is in it. Each nesting
      // level keeps a descriptor open while the next is handled.
      removeBelow(sub);
      ::close(sub);
      if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) {
        hostTrouble("rmdir");
      }
    } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
      hostTrouble("unlink");
    }
  }
}

Workspace& workspace() {
  // Held by a pointer that is never deleted, so the object is still there when the exit handler
  // asks for it.
  static Workspace* const made = [] {
    auto* w = new Workspace;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr ? tmp : "/tmp") + "/drvlib-fuzz-XXXXXX";
    // `mkdtemp` replaces the X's in place, so afterwards `pattern` holds the real path.
    if (::mkdtemp(pattern.data()) == nullptr) hostTrouble("mkdtemp");
    w->path = pattern;
    w->rootFd = ::open(w->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (w->rootFd < 0) hostTrouble("open workspace");
    w->sinkFd = ::memfd_create("drvlib-fuzz-screen", MFD_CLOEXEC);
    if (w->sinkFd < 0) hostTrouble("memfd_create");
    std::atexit([] {
      Workspace& last = workspace();
      removeBelow(last.rootFd);
      ::close(last.rootFd);
      ::rmdir(last.path.c_str());
    });
    return w;
  }();
  return *made;
}

void writeWhole(int dirFd, std::string_view name,
                std::span<const std::uint8_t> bytes) {
  const std::string path(name);
  const int fd = ::openat(dirFd, path.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) hostTrouble("create library");
  std::size_t done = 0;
  // One `write` may take only part of the bytes, so the loop goes on from `done`. An empty span
  // skips it and leaves an empty file.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) hostTrouble("write library");
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

Bytes readWhole(int dirFd, const std::string& name) {
  const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) hostTrouble("open for reading");
  Bytes bytes;
  std::array<std::uint8_t, 65536> chunk{};
  // Reads until the end is reported rather than trusting a size asked for beforehand; short reads
  // simply add fewer bytes.
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) hostTrouble("read");
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  }
  ::close(fd);
  return bytes;
}
// Covers one level only: a subdirectory is reported as 'd' and not entered.
std::map<std::string, char> listing(int dirFd) {
  std::map<std::string, char> found;
  const int copy = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) hostTrouble("open for walking");
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) hostTrouble("fdopendir");
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 ||
        std::strcmp(entry->d_name, "..") == 0) {
      continue;
    }
    struct stat info {};
    // A symbolic link is judged as itself, so it shows as '?' even when it points to a regular
    // file.
    if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      hostTrouble("fstatat");
    }
    found[entry->d_name] = S_ISDIR(info.st_mode)   ? 'd'
                           : S_ISREG(info.st_mode) ? 'f'
                                                   : '?';
  }
  ::closedir(dir);
  return found;
}

}  // namespace drvlib::fuzz
