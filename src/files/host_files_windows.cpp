#include "files/host_files_windows.hpp"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <vector>

#include "failure/break_check.hpp"
#include "files/name_rules.hpp"

namespace drvlib::files {

namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int fail(DWORD error) {
  errno = errnoForWindowsError(error);
  return -1;
}

int adopt(HANDLE handle) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

DWORD clampedSize(std::size_t size) {
  constexpr std::size_t kMost = 1U << 30;
  return static_cast<DWORD>(size < kMost ? size : kMost);
}

OVERLAPPED at(std::int64_t offset) {
  OVERLAPPED where{};
  const auto position = static_cast<std::uint64_t>(offset);
  where.Offset = static_cast<DWORD>(position & 0xFFFFFFFFU);
  where.OffsetHigh = static_cast<DWORD>(position >> 32);
  return where;
}

// A transfer that the break courier cancelled is made again, and one on a
// pipe whose other end has not connected yet (a standard output handed over
// before its reader came) waits for it, as a blocked call waits on POSIX;
// unless the break has been pending too long: then the step ends as the
// break, and the cancellation is no failure of its own.
template <typename Call>
ssize_t untilDone(Call call) {
  for (;;) {
    DWORD moved = 0;
    if (call(moved) != 0) return static_cast<ssize_t>(moved);
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    if (error != ERROR_OPERATION_ABORTED && error != ERROR_PIPE_LISTENING) {
      return fail(error);
    }
    breakIfGivenUp();
    if (error == ERROR_PIPE_LISTENING) Sleep(5);
  }
}

}  // namespace

// Windows errors and the errno values whose failures they are meant to give:
//   ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND   ENOENT  "Path not found"
//     (a missing last name is created before it could be reported)
//   ERROR_INVALID_NAME, ERROR_FILENAME_EXCED_RANGE, ERROR_BAD_PATHNAME,
//   ERROR_DIRECTORY                             ENAMETOOLONG "Bad file name"
//   ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION EBUSY, EAGAIN
//   ERROR_WRITE_PROTECT                          EROFS   "Permission denied"
//   ERROR_ACCESS_DENIED and any other            EACCES  "Path/File access
//                                                        error"
//   ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL      ENOSPC  "Disk full" in a
//                                              transfer, "Too many files"
//                                              when creating
//   ERROR_TOO_MANY_OPEN_FILES                    EMFILE
//   ERROR_NOT_READY, ERROR_INVALID_DRIVE         ENXIO   "Device unavailable"
//   ERROR_CRC, ERROR_SEEK, ERROR_READ_FAULT,
//   ERROR_WRITE_FAULT                            EIO     "Device I/O error"
//   ERROR_BROKEN_PIPE, ERROR_NO_DATA,
//   ERROR_PIPE_NOT_CONNECTED                     EPIPE   (a closed reader)
//   ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS      EEXIST  (a name created
//                                                        meanwhile)
//   ERROR_OPERATION_ABORTED                      EINTR   (cancelled by a
//                                                        break)
int errnoForWindowsError(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return ENAMETOOLONG;
    case ERROR_SHARING_VIOLATION:
      return EBUSY;
    case ERROR_LOCK_VIOLATION:
      return EAGAIN;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_NOT_READY:
    case ERROR_INVALID_DRIVE:
      return ENXIO;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
      return EIO;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_OPERATION_ABORTED:
      return EINTR;
    default:
      return EACCES;
  }
}

std::wstring widePath(std::string_view name) {
  if (name.empty()) return {};
  const int size = static_cast<int>(name.size());
  for (const UINT codePage :
       {static_cast<UINT>(CP_UTF8), static_cast<UINT>(CP_OEMCP)}) {
    const DWORD flags = codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int length =
        MultiByteToWideChar(codePage, flags, name.data(), size, nullptr, 0);
    if (length <= 0) continue;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, name.data(), size, wide.data(),
                        length);
    return wide;
  }
  return {};
}

std::string utf8Name(std::wstring_view name) {
  if (name.empty()) return {};
  const int size = static_cast<int>(name.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, name.data(), size, nullptr,
                                         0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name.data(), size, narrow.data(), length,
                      nullptr, nullptr);
  return narrow;
}

namespace {

// The prefix of a path that Windows hands to the file system as it stands.
constexpr std::wstring_view kLiteralPrefix = L"\\\\?\\";

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool isLiteral(std::wstring_view path) {
  return path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) &&
         (path[2] == L'?' || path[2] == L'.') && isSeparator(path[3]);
}

// The part of a literal path that ".." never climbs above: "\\?\C:\" or
// "\\?\UNC\SERVER\SHARE\".
std::size_t literalRootLength(std::wstring_view literal) {
  std::size_t at = kLiteralPrefix.size();
  const int names = literal.substr(at, 4) == L"UNC\\" ? 3 : 1;
  for (int i = 0; i < names && at < literal.size(); ++i) {
    const std::size_t end = literal.find(L'\\', at);
    at = end == std::wstring_view::npos ? literal.size() : end + 1;
  }
  return at;
}

// Appends the names of `rest` to a literal path as Windows resolves the names
// of a plain path: "/" is "\", empty names and "." go, ".." steps back (never
// above the root), a directory's name loses one trailing dot and the last
// name all its trailing dots and blanks.
void appendNames(std::wstring& literal, std::wstring_view rest) {
  const std::size_t root = literalRootLength(literal);
  std::size_t at = 0;
  while (at < rest.size()) {
    std::size_t end = at;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::wstring name(rest.substr(at, end - at));
    const bool last = end == rest.size();
    at = end + 1;
    if (name.empty() || name == L".") continue;
    if (name == L"..") {
      if (literal.size() > root) {
        literal.resize(std::max(literal.rfind(L'\\'), root));
      }
      continue;
    }
    if (last) {
      while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) {
        name.pop_back();
      }
    } else if (name.back() == L'.') {
      name.pop_back();
    }
    if (name.empty()) continue;
    if (literal.back() != L'\\') literal += L'\\';
    literal += name;
  }
}

std::wstring fullPathOf(const std::wstring& relative) {
  std::wstring full(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length =
        GetFullPathNameW(relative.c_str(), static_cast<DWORD>(full.size()),
                         full.data(), nullptr);
    if (length == 0) return {};
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.assign(length + 1, L'\0');
  }
  return {};
}

bool isAbsolute(std::wstring_view path) {
  return (path.size() >= 3 && path[1] == L':' && isSeparator(path[2])) ||
         (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]));
}

}  // namespace

std::wstring literalPath(std::wstring_view path) {
  if (path.empty() || isLiteral(path)) return std::wstring(path);
  std::wstring literal(kLiteralPrefix);
  std::wstring_view rest;
  if (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    // "\\SERVER\SHARE\REST"
    literal += L"UNC";
    std::size_t at = 2;
    for (int i = 0; i < 2; ++i) {
      std::size_t end = at;
      while (end < path.size() && !isSeparator(path[end])) ++end;
      literal += L'\\';
      literal += path.substr(at, end - at);
      at = end < path.size() ? end + 1 : end;
    }
    literal += L'\\';
    rest = path.substr(at);
  } else if (path.size() >= 3 && path[1] == L':' && isSeparator(path[2])) {
    literal += path.substr(0, 2);
    literal += L'\\';
    rest = path.substr(3);
  } else {
    // Relative: "D:NAME" to drive D:'s current directory, "\NAME" to the
    // current drive's root, any other to the current directory. Windows
    // takes none of the three starting points for a device.
    std::wstring start = L".";
    rest = path;
    if (path.size() >= 2 && path[1] == L':') {
      start = path.substr(0, 2);
      rest = path.substr(2);
    } else if (isSeparator(path[0])) {
      start = L"\\";
      rest = path.substr(1);
    }
    const std::wstring base = fullPathOf(start);
    if (!isAbsolute(base) && !isLiteral(base)) return std::wstring(path);
    literal = literalPath(base);
  }
  appendNames(literal, rest);
  return literal;
}

// The last name of the path, without a colon after it, decides, as the
// name rules decide a device: by its part before the first dot.
std::wstring hostPath(std::string_view path) {
  const std::wstring wide = widePath(path);
  std::string_view last = path;
  if (!last.empty() && last.back() == ':') last.remove_suffix(1);
  if (const std::size_t cut = last.find_last_of("\\/:");
      cut != std::string_view::npos) {
    last.remove_prefix(cut + 1);
  }
  NamePart part;
  part.name = std::string(last.substr(0, last.find('.')));
  if (reservedDevice(part) != ReservedDevice::kNone) return wide;
  return literalPath(wide);
}

std::wstring WindowsHostFiles::pathIn(int dirFd, const char* name) const {
  const auto it = directories_.find(dirFd);
  if (it == directories_.end()) return hostPath(name);
  std::wstring path = it->second;
  appendNames(path, widePath(name));
  return path;
}

int WindowsHostFiles::openDirectory(const std::wstring& given) {
  const std::wstring path = literalPath(given);
  const HANDLE handle = CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(handle);
    errno = ENOTDIR;
    return -1;
  }
  const int fd = adopt(handle);
  if (fd >= 0) directories_[fd] = path;
  return fd;
}

int WindowsHostFiles::openAt(int dirFd, const char* name, int flags,
                             mode_t /*mode*/) {
  const std::wstring path = pathIn(dirFd, name);
  if (path.empty()) return fail(ERROR_INVALID_NAME);
  if ((flags & O_DIRECTORY) != 0) return openDirectory(path);
  if ((flags & O_PATH) != 0) {
    // Only whether the name is there: no access, any kind of entry.
    const HANDLE probe = CreateFileW(
        path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return fail(GetLastError());
    return adopt(probe);
  }
  DWORD access = GENERIC_READ;
  if ((flags & O_ACCMODE) == O_WRONLY) access = GENERIC_WRITE;
  if ((flags & O_ACCMODE) == O_RDWR) access = GENERIC_READ | GENERIC_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if ((flags & O_CREAT) != 0) {
    if ((flags & O_EXCL) != 0) {
      disposition = CREATE_NEW;
    } else if ((flags & O_TRUNC) != 0) {
      disposition = CREATE_ALWAYS;
    } else {
      disposition = OPEN_ALWAYS;
    }
  } else if ((flags & O_TRUNC) != 0) {
    disposition = TRUNCATE_EXISTING;
  }
  const HANDLE handle =
      CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(GetLastError());
  return adopt(handle);
}

ssize_t WindowsHostFiles::readAt(int fd, void* data, std::size_t size,
                                 std::int64_t offset) {
  return untilDone([&](DWORD& got) {
    OVERLAPPED where = at(offset);
    return ReadFile(handleOf(fd), data, clampedSize(size), &got, &where);
  });
}

ssize_t WindowsHostFiles::writeAt(int fd, const void* data, std::size_t size,
                                  std::int64_t offset) {
  return untilDone([&](DWORD& written) {
    OVERLAPPED where = at(offset);
    return WriteFile(handleOf(fd), data, clampedSize(size), &written, &where);
  });
}

ssize_t WindowsHostFiles::writeGatheredAt(int fd,
                                          std::span<const WritePiece> pieces,
                                          std::int64_t offset) {
  // WriteFile takes one buffer: the pieces are joined into it, and the
  // write may end anywhere in them, as a short write does.
  std::vector<std::uint8_t> joined;
  for (const WritePiece& piece : pieces) {
    const auto* bytes = static_cast<const std::uint8_t*>(piece.data);
    joined.insert(joined.end(), bytes, bytes + piece.size);
  }
  return writeAt(fd, joined.data(), joined.size(), offset);
}

ssize_t WindowsHostFiles::write(int fd, const void* data, std::size_t size) {
  return untilDone([&](DWORD& written) {
    return WriteFile(handleOf(fd), data, clampedSize(size), &written, nullptr);
  });
}

int WindowsHostFiles::truncate(int fd, std::int64_t length) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = length;
  if (SetFileInformationByHandle(handleOf(fd), FileEndOfFileInfo, &end,
                                 sizeof end) == 0) {
    return fail(GetLastError());
  }
  return 0;
}

int WindowsHostFiles::close(int fd) {
  directories_.erase(fd);
  return _close(fd) == 0 ? 0 : fail(ERROR_INVALID_HANDLE);
}

namespace {

// A device or a pipe has no volume serial number and file index. A
// standard stream is known by its handle (standard input named twice as a
// LIBRARY is read once); any other opening is its own and never the same as
// another, so that NUL and the console, or NUL and a pipe, are never taken
// for one file.
void deviceIdentity(HANDLE handle, struct stat& info) {
  static std::atomic<unsigned> openings{0};
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                           STD_ERROR_HANDLE};
  for (unsigned i = 0; i < 3; ++i) {
    if (handle == GetStdHandle(streams[i])) {
      info.st_ino = static_cast<decltype(info.st_ino)>(1 + i);
      return;
    }
  }
  info.st_dev = static_cast<decltype(info.st_dev)>(++openings);
}

}  // namespace

int WindowsHostFiles::stat(int fd, struct stat* info) {
  *info = {};
  const HANDLE handle = handleOf(fd);
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      info->st_mode = S_IFCHR;
      deviceIdentity(handle, *info);
      return 0;
    case FILE_TYPE_PIPE:
      info->st_mode = S_IFIFO;
      deviceIdentity(handle, *info);
      return 0;
    default:
      break;
  }
  BY_HANDLE_FILE_INFORMATION file{};
  if (GetFileInformationByHandle(handle, &file) == 0) {
    return fail(GetLastError());
  }
  info->st_mode = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                      ? S_IFDIR
                      : S_IFREG;
  info->st_size = static_cast<decltype(info->st_size)>(
      (static_cast<std::uint64_t>(file.nFileSizeHigh) << 32) |
      file.nFileSizeLow);
  // The file is known by its volume's serial number and its index there.
  // MinGW's inode number holds only 16 bits: it takes the index's low bits,
  // and the device number the serial number mixed with the bits above them,
  // so that two files of one volume (record numbers below 2^48) never
  // compare equal.
  const std::uint64_t index =
      (static_cast<std::uint64_t>(file.nFileIndexHigh) << 32) |
      file.nFileIndexLow;
  info->st_ino = static_cast<decltype(info->st_ino)>(index & 0xFFFFU);
  info->st_dev = static_cast<decltype(info->st_dev)>(
      file.dwVolumeSerialNumber ^
      static_cast<DWORD>((index >> 16) & 0xFFFFFFFFU));
  return 0;
}

int WindowsHostFiles::listDirectory(int dirFd,
                                    std::vector<std::string>& names) {
  names.clear();
  const auto it = directories_.find(dirFd);
  if (it == directories_.end()) {
    errno = EBADF;
    return -1;
  }
  std::wstring pattern = it->second;
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : fail(error);
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(utf8Name(name));
  } while (FindNextFileW(search, &found) != 0);
  FindClose(search);
  return 0;
}

int WindowsHostFiles::replaceByRename(int dirFd, const char* from,
                                      const char* to, bool keepExisting) {
  // Without MOVEFILE_REPLACE_EXISTING an existing name refuses the move.
  const DWORD flags = keepExisting ? 0 : MOVEFILE_REPLACE_EXISTING;
  const std::wstring source = pathIn(dirFd, from);
  const std::wstring target = pathIn(dirFd, to);
  // A name that another program holds open for a moment (a run moving its
  // own file over the same name, a virus scanner, an indexer) refuses the
  // move with a sharing violation or a denied access: the move is made
  // again for about half a second before that is the answer.
  constexpr int kAttempts = 50;
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(source.c_str(), target.c_str(), flags) != 0) return 0;
    const DWORD error = GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) ||
        attempt == kAttempts) {
      return fail(error);
    }
    breakIfGivenUp();
    Sleep(attempt < 5 ? 1 : 10);
  }
}

int WindowsHostFiles::removeAt(int dirFd, const char* name) {
  if (DeleteFileW(pathIn(dirFd, name).c_str()) == 0) {
    return fail(GetLastError());
  }
  return 0;
}

}  // namespace drvlib::files
