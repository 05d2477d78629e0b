/*
 * Answers the same path questions on Windows, where lengths count UTF-16 units, both slashes
 * separate names, and newFilePlace has literalPath resolve the path before cutting it.
 */
#include <windows.h>

#include "files/host_files_windows.hpp"
#include "files/host_streams.hpp"

namespace drvlib::files {

std::unique_ptr<HostFiles> makeNativeHostFiles() {
  return std::make_unique<WindowsHostFiles>();
}

std::string_view hostLineEnd() { return "\r\n"; }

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
  // An empty path, or a bare name whose current directory cannot be found, comes back from
  // literalPath without a backslash.
  if (cut == std::wstring::npos) return {".", path};
  std::wstring name = literal.substr(cut + 1);
  // Only the last name is folded: "C:/tmp/./new.txt" gives "\\?\C:\tmp\" and "NEW.TXT".
  CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
  return {utf8Name(literal.substr(0, cut + 1)), utf8Name(name)};
}

std::string danglingLinkEnd(const std::string& path) { return path; }

}  // namespace drvlib::files
