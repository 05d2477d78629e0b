#include <windows.h>

#include <cerrno>

#include "files/host_files_windows.hpp"
#include "files/host_streams.hpp"

namespace drvlib::files {

std::unique_ptr<HostFiles> makeNativeHostFiles() {
  return std::make_unique<WindowsHostFiles>();
}

std::string_view hostLineEnd() { return "\r\n"; }

// Every "\" or "/" ends one directory to make; a drive ("D:") or the root
// itself is there already.
int makeHostDirectories(const std::string& path) {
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

// The wide-character API's longest path, and a file system's longest name.
bool isHostPathTooLong(std::string_view path) {
  constexpr std::size_t kLongestPath = 32767;
  constexpr std::size_t kLongestName = 255;
  const std::wstring wide = widePath(path);
  if (wide.size() >= kLongestPath) return true;
  std::size_t start = 0;
  while (start <= wide.size()) {
    const std::size_t slash = wide.find_first_of(L"\\/", start);
    const std::size_t end = slash == std::wstring::npos ? wide.size() : slash;
    if (end - start > kLongestName) return true;
    start = end + 1;
  }
  return false;
}

NewFilePlace newFilePlace(const std::string& path) {
  const std::wstring literal = literalPath(widePath(path));
  const std::size_t cut = literal.rfind(L'\\');
  if (cut == std::wstring::npos) return {".", path};
  std::wstring name = literal.substr(cut + 1);
  CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
  return {utf8Name(literal.substr(0, cut + 1)), utf8Name(name)};
}

// The C library keeps descriptors 0 to 2 for the standard streams, so no
// file the run opens can take their numbers.
bool keepStandardStreamsOpen() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  return output != nullptr && output != INVALID_HANDLE_VALUE;
}

}  // namespace drvlib::files
