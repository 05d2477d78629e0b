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

// `path` made absolute in the form Windows hands to the file system as it
// stands ("\\?\C:\DIR\COM5.LBR"), so that no name in it is taken for a
// device: COM5, LPT9 or CONIN$ is a file, as under DOS. Its names are
// resolved as Windows resolves a plain path's ("/", ".", "..", trailing dots
// and blanks); a path in that form already is kept as it is.
std::wstring literalPath(std::wstring_view path);

// Appends the names of `rest` to a literal path as Windows resolves the names
// of a plain path: "/" is "\", empty names and "." go, ".." steps back (never
// above the root), a directory's name loses one trailing dot and the last
// name all its trailing dots and blanks.
void appendNames(std::wstring& literal, std::wstring_view rest);

// A host path as the user gave it (the command line's): in the literal form,
// unless its last name is one of DOS's own devices (CON, NUL, AUX, PRN,
// COM1..COM4, LPT1..LPT3, with any extension), which stays the device.
std::wstring hostPath(std::string_view path);

class WindowsHostFiles final : public HostFiles {
 public:
  // A descriptor for a directory given by its full path ("Z:\TMP\"), to open
  // names in, each taken as a file whatever its name; -1 with errno set when
  // it cannot be opened.
  int openDirectoryPath(const std::wstring& path);

  int openFile(int dirFd, const char* name, Opening how) override;
  int openDirectory(int dirFd, const char* name) override;
  ssize_t readAt(int fd, void* data, std::size_t size,
                 std::int64_t offset) override;
  ssize_t writeAt(int fd, const void* data, std::size_t size,
                  std::int64_t offset) override;
  ssize_t writeGatheredAt(int fd, std::span<const WritePiece> pieces,
                          std::int64_t offset) override;
  ssize_t write(int fd, const void* data, std::size_t size) override;
  int truncate(int fd, std::int64_t length) override;
  int close(int fd) override;
  int describe(int fd, FileFacts& facts) override;
  int describeEntry(int dirFd, const char* name, Links links,
                    FileFacts& facts) override;
  int listDirectory(int dirFd, std::vector<std::string>& names) override;
  int replaceByRename(int dirFd, const char* from, const char* to,
                      bool keepExisting) override;
  int removeAt(int dirFd, const char* name) override;
  int makeDirectories(const std::string& path) override;
  bool keepStandardStreamsOpen() override;

 private:
  std::wstring pathIn(int dirFd, const char* name) const;

  // The literal path of each open directory descriptor.
  std::map<int, std::wstring> directories_;
};

}  // namespace drvlib::files
