/*
 * Splits paths at "/" alone and makes the POSIX file object; of the path functions only
 * danglingLinkEnd asks the file system, the others work on the text.
 */
#include "files/host_streams.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "files/host_files_posix.hpp"

namespace drvlib::files {

std::unique_ptr<HostFiles> makeNativeHostFiles() {
  return std::make_unique<PosixHostFiles>();
}

std::string_view hostLineEnd() { return "\n"; }

bool isHostPathTooLong(std::string_view path) {
  // PATH_MAX counts the closing NUL.
  if (path.size() >= PATH_MAX) return true;
  std::size_t start = 0;
  // With "<=" a trailing slash gives one last empty component: "a/" is measured as 1, then 0, and
  // `start` passes the end.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end - start > NAME_MAX) return true;
    start = end + 1;
  }
  return false;
}

NewFilePlace newFilePlace(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  // The slash stays with the directory, so "/NEW" gives "/" and not an empty name.
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string danglingLinkEnd(const std::string& path) {
  // The host's limit of links in one lookup; Linux keeps 40 and gives no
  // figure for it.
  const long limit = ::sysconf(_SC_SYMLOOP_MAX);
  const long links = limit > 0 ? limit : 40;
  std::string place = path;
  std::string target(PATH_MAX, '\0');
  for (long hop = 0; hop < links; ++hop) {
    struct stat info {};
    if (::lstat(place.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    const ssize_t length =
        ::readlink(place.c_str(), target.data(), target.size());
    // A target that fills the buffer may be cut short, so the walk stops at this link.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
      break;
    }
    const std::string_view named(target.data(),
                                 static_cast<std::size_t>(length));
    if (named.front() == '/') {
      place.assign(named);
    } else {
      const std::size_t slash = place.find_last_of('/');
      // A relative target replaces the link's last name: "d/a" pointing to "b" becomes "d/b".
      place.resize(slash == std::string::npos ? 0 : slash + 1);
      place.append(named);
    }
  }
  return place;
}

}  // namespace drvlib::files
