/*
 * Copies what a descriptor still gives into a temporary file that vanishes on close. It reads the
 * handle beneath the descriptor with ReadFile and turns Windows errors into errno, which is how
 * both openUnnamedFile and the reader given to spoolBlocks report a failure.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <string>
#include <utility>

#include "files/host_files_windows.hpp"
#include "files/library_spool.hpp"

namespace drvlib::files {

namespace {

// A file in the temporary directory that the host removes when its last
// handle closes.
int openUnnamedFile() {
  std::wstring directory(MAX_PATH + 1, L'\0');
  const DWORD length =
      GetTempPathW(static_cast<DWORD>(directory.size()), directory.data());
  if (length == 0 || length > directory.size()) {
    errno = errnoForWindowsError(GetLastError());
    return -1;
  }
  directory.resize(length);
  std::wstring name(MAX_PATH + 1, L'\0');
  // The 0 makes the call pick a free name and create an empty file under it, which the open below
  // then replaces.
  if (GetTempFileNameW(directory.c_str(), L"drv", 0, name.data()) == 0) {
    errno = errnoForWindowsError(GetLastError());
    return -1;
  }
  const HANDLE handle = CreateFileW(
      name.c_str(), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
      nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = errnoForWindowsError(GetLastError());
    // The empty file is already there and no handle will delete it; errno is set first, as this
    // call can change the last error.
    DeleteFileW(name.c_str());
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  // Once made, the descriptor owns the handle; only without one is the handle still to be closed
  // here.
  if (fd < 0) {
    CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

}  // namespace

Spooled spoolToTemporaryFile(HostFiles& host, int fd) {
  Fd spool(host, openUnnamedFile());
  if (!spool.valid()) return {Fd(), errno};
  const HANDLE from = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return spoolBlocks(
      host, std::move(spool),
      [from](char* data, std::size_t size) -> std::int64_t {
        DWORD got = 0;
        if (ReadFile(from, data, static_cast<DWORD>(size), &got, nullptr) ==
            0) {
          const DWORD error = GetLastError();
          // A pipe whose writer has gone is at its end.
          if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
          errno = errnoForWindowsError(error);
          return -1;
        }
        // Success with 0 bytes is the end of a file.
        return got;
      });
}

}  // namespace drvlib::files
