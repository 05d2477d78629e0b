// The kernel's notifications of the directory's new names: one read gives
// every name made since the last, this run's own among them.
#include "files/name_watch.hpp"

#include <limits.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

namespace drvlib::files {

NameWatch::~NameWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool NameWatch::namesHaveCase() { return true; }

bool NameWatch::start(int dirFd) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  // The directory itself, through its descriptor, never a path that could
  // name another one by now.
  const std::string path = "/proc/self/fd/" + std::to_string(dirFd);
  if (::inotify_add_watch(fd_, path.c_str(),
                          IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

bool NameWatch::takeMade(std::vector<std::string>& names) {
  if (fd_ < 0) return false;
  constexpr std::size_t kLargestEvent = sizeof(inotify_event) + NAME_MAX + 1;
  // Kept from call to call: one file's events are a few dozen bytes.
  alignas(inotify_event) static std::array<char, std::size_t{16} * 1024> buffer;
  bool counted = true;
  for (;;) {
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (std::size_t at = 0;
         at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
      inotify_event event{};
      std::memcpy(&event, buffer.data() + at, sizeof event);
      if ((event.mask & IN_Q_OVERFLOW) != 0) counted = false;
      if (event.len != 0) {
        names.emplace_back(buffer.data() + at + sizeof event);
      }
      at += sizeof event + event.len;
    }
    // A read that left room for one more event took every event there was.
    if (static_cast<std::size_t>(got) + kLargestEvent <= buffer.size()) break;
  }
  return counted;
}

}  // namespace drvlib::files
