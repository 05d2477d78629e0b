// The host's file services on Windows, behind the same HostFiles interface
// as on POSIX. Descriptors are the C library's (each owns one Windows
// handle), paths go through the wide-character API as UTF-8 inside the
// program, and every Windows error is handed on as the errno value whose
// failure is the one Windows' error means.
#pragma once

#include <map>
#include <string>

#include "files/host_files.hpp"

namespace drvlib::files {

// The errno value a Windows error stands for (see the table in the source).
int errnoForWindowsError(unsigned long error);

// UTF-8 to UTF-16 and back; a name that is no UTF-8 is taken in the
// console's OEM code page, as typed at the console.
std::wstring widePath(std::string_view name);
std::string utf8Name(std::wstring_view name);

class WindowsHostFiles final : public HostFiles {
 public:
  // A descriptor for a directory given by its full path ("Z:\TMP\"), to open
  // names in; -1 with errno set when it cannot be opened.
  int openDirectory(const std::wstring& path);

  int openAt(int dirFd, const char* name, int flags, mode_t mode) override;
  ssize_t readAt(int fd, void* data, std::size_t size,
                 std::int64_t offset) override;
  ssize_t writeAt(int fd, const void* data, std::size_t size,
                  std::int64_t offset) override;
  ssize_t writeGatheredAt(int fd, std::span<const WritePiece> pieces,
                          std::int64_t offset) override;
  ssize_t write(int fd, const void* data, std::size_t size) override;
  int truncate(int fd, std::int64_t length) override;
  int close(int fd) override;
  int stat(int fd, struct stat* info) override;
  int listDirectory(int dirFd, std::vector<std::string>& names) override;

 private:
  std::wstring pathIn(int dirFd, const char* name) const;

  // The full path of each open directory descriptor.
  std::map<int, std::wstring> directories_;
};

}  // namespace drvlib::files
