/*
 * Makes each test its own directory and opens it on request, through POSIX calls. SetUp has to
 * come first, since rootFd opens the path it leaves in dir_; failures there are thrown with their
 * errno.
 */
#include "support/temp_dir.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace drvlib::testkit {

void TempDirTest::SetUp() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base != nullptr && *base != '\0') ? base : "/tmp";
  pattern += "/drvlib_test_XXXXXX";
  // mkdtemp overwrites the six X's in place, so pattern then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  dir_ = pattern;
}

void TempDirTest::closeRootFd() {
  if (rootFd_ >= 0) ::close(rootFd_);
  rootFd_ = -1;
}

bool createNewFile(const std::filesystem::path& path, std::string_view bytes) {
  // O_EXCL checks and creates in one step, so a file made concurrently by the program under test
  // is never overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return false;
  const bool whole = ::write(fd, bytes.data(), bytes.size()) ==
                     static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return whole;
}

int TempDirTest::rootFd() {
  if (rootFd_ < 0) {
    rootFd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd_ < 0) {
      throw std::system_error(errno, std::generic_category(), "open");
    }
  }
  return rootFd_;
}

}  // namespace drvlib::testkit
