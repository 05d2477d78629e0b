#include "files/host_files_windows.hpp"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <vector>

#include "breaks/break_check.hpp"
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

std::wstring WindowsHostFiles::pathIn(int dirFd, const char* name) const {
  const auto it = directories_.find(dirFd);
  if (it == directories_.end()) return hostPath(name);
  std::wstring path = it->second;
  appendNames(path, widePath(name));
  return path;
}

namespace {

// The access and the disposition of each opening.
struct Disposition {
  DWORD access;
  DWORD creation;
};

Disposition dispositionFor(Opening how) {
  constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
  switch (how) {
    case Opening::kRead:
      return {GENERIC_READ, OPEN_EXISTING};
    case Opening::kWrite:
      return {GENERIC_WRITE, OPEN_EXISTING};
    case Opening::kReadWrite:
      return {kReadWrite, OPEN_EXISTING};
    case Opening::kCreateNew:
      return {kReadWrite, CREATE_NEW};
    case Opening::kReadWriteCreating:
      return {kReadWrite, OPEN_ALWAYS};
    case Opening::kOutput:
      return {GENERIC_WRITE, OPEN_ALWAYS};
    case Opening::kOutputEmptied:
      return {GENERIC_WRITE, CREATE_ALWAYS};
  }
  return {GENERIC_READ, OPEN_EXISTING};
}

// A handle with no access, to an entry of any kind: enough to tell what it
// is, and to find names in a directory.
HANDLE probe(const std::wstring& path) {
  return CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

int WindowsHostFiles::openDirectoryPath(const std::wstring& given) {
  const std::wstring path = literalPath(given);
  const HANDLE handle = probe(path);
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

int WindowsHostFiles::openDirectory(int dirFd, const char* name) {
  const std::wstring path = pathIn(dirFd, name);
  if (path.empty()) return fail(ERROR_INVALID_NAME);
  return openDirectoryPath(path);
}

int WindowsHostFiles::openFile(int dirFd, const char* name, Opening how) {
  const std::wstring path = pathIn(dirFd, name);
  if (path.empty()) return fail(ERROR_INVALID_NAME);
  const Disposition disposition = dispositionFor(how);
  const HANDLE handle = CreateFileW(
      path.c_str(), disposition.access, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, disposition.creation, FILE_ATTRIBUTE_NORMAL, nullptr);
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
FileIdentity deviceIdentity(HANDLE handle) {
  static std::atomic<unsigned> openings{0};
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE,
                           STD_ERROR_HANDLE};
  for (unsigned i = 0; i < 3; ++i) {
    if (handle == GetStdHandle(streams[i])) return {0, 1 + i};
  }
  return {++openings, 0};
}

int describeHandle(HANDLE handle, FileFacts& facts) {
  facts = {};
  switch (GetFileType(handle)) {
    case FILE_TYPE_CHAR:
      facts.kind = EntryKind::kCharacterDevice;
      facts.identity = deviceIdentity(handle);
      return 0;
    case FILE_TYPE_PIPE:
      facts.kind = EntryKind::kOther;
      facts.identity = deviceIdentity(handle);
      return 0;
    default:
      break;
  }
  BY_HANDLE_FILE_INFORMATION file{};
  if (GetFileInformationByHandle(handle, &file) == 0) {
    return fail(GetLastError());
  }
  facts.kind = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                   ? EntryKind::kDirectory
                   : EntryKind::kRegular;
  facts.size = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(file.nFileSizeHigh) << 32) |
      file.nFileSizeLow);
  // The file is known by its volume's serial number and its index there.
  facts.identity = {file.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(file.nFileIndexHigh) << 32) |
                        file.nFileIndexLow};
  return 0;
}

}  // namespace

int WindowsHostFiles::describe(int fd, FileFacts& facts) {
  return describeHandle(handleOf(fd), facts);
}

// No entry the Windows host describes is a symbolic link: a link is
// followed either way.
int WindowsHostFiles::describeEntry(int dirFd, const char* name, Links,
                                    FileFacts& facts) {
  const std::wstring path = pathIn(dirFd, name);
  if (path.empty()) return fail(ERROR_INVALID_NAME);
  const HANDLE handle = probe(path);
  if (handle == INVALID_HANDLE_VALUE) return fail(GetLastError());
  const int result = describeHandle(handle, facts);
  const int error = errno;
  CloseHandle(handle);
  errno = error;
  return result;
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

// Every "\" or "/" ends one directory to make; a drive ("D:") or the root
// itself is there already.
int WindowsHostFiles::makeDirectories(const std::string& path) {
  for (std::size_t end = 1; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != '\\' && path[end] != '/') continue;
    const std::string prefix = path.substr(0, end);
    if (prefix.size() == 2 && prefix[1] == ':') continue;
    const std::wstring wide = hostPath(prefix);
    if (CreateDirectoryW(wide.c_str(), nullptr) == 0) {
      const DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) {
        return errnoForWindowsError(error);
      }
    }
  }
  const DWORD attributes = GetFileAttributesW(hostPath(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return errnoForWindowsError(GetLastError());
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}

// The C library keeps descriptors 0 to 2 for the standard streams, so no
// file the run opens can take their numbers.
bool WindowsHostFiles::keepStandardStreamsOpen() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return output != nullptr && output != INVALID_HANDLE_VALUE;
}

}  // namespace drvlib::files
