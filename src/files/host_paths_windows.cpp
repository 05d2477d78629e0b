#include <windows.h>

#include <algorithm>

#include "files/host_files_windows.hpp"
#include "files/name_rules.hpp"

namespace drvlib::files {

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
  if (reservedDevice(last.substr(0, last.find('.'))) != ReservedDevice::kNone) {
    return wide;
  }
  return literalPath(wide);
}

}  // namespace drvlib::files
