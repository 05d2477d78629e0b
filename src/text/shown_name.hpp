// A file name as a report on a terminal shows it. A name whose bytes are
// all printable UTF-8 is shown as it is. A name holding a control byte
// (C0, DEL, or a C1 control written in UTF-8) or a byte that is no part of
// valid UTF-8 is shown as GNU coreutils quote names in their diagnostics
// (the shell-escape style): the printable runs in single quotes, each
// unprintable byte inside $'...' as \n, \t and the like or three octal
// digits, so that an escape sequence in a name can neither colour the
// terminal nor forge a line of its own, and the shown text pasted into a
// shell names the file again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace drvlib::text {

namespace detail {

// The length of the valid, printable UTF-8 character at `at`, or 0 when
// the byte there is to be escaped.
inline std::size_t printableAt(std::string_view name, std::size_t at) {
  const auto byte = static_cast<std::uint8_t>(name[at]);
  if (byte < 0x20 || byte == 0x7F) return 0;
  if (byte < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  std::uint32_t least = 0;
  if (byte >= 0xC2 && byte <= 0xDF) {
    length = 2;
    code = byte & 0x1FU;
    least = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    length = 3;
    code = byte & 0x0FU;
    least = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    length = 4;
    code = byte & 0x07U;
    least = 0x10000;
  } else {
    return 0;
  }
  if (at + length > name.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(name[at + i]);
    if ((next & 0xC0U) != 0x80) return 0;
    code = (code << 6) | (next & 0x3FU);
  }
  const bool valid =
      code >= least && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
  const bool control = code >= 0x80 && code <= 0x9F;
  return valid && !control ? length : 0;
}

inline void appendEscaped(std::string& out, std::uint8_t byte) {
  switch (byte) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\v':
      out += "\\v";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      out += '\\';
      out += static_cast<char>('0' + ((byte >> 6) & 7));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
  }
}

}  // namespace detail

inline bool needsQuoting(std::string_view name) {
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = detail::printableAt(name, at);
    if (length == 0) return true;
    at += length;
  }
  return false;
}

inline std::string shownName(std::string_view name) {
  if (!needsQuoting(name)) return std::string(name);
  std::string out;
  bool quoted = false;   // inside '...'
  bool escaped = false;  // inside $'...'
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = detail::printableAt(name, at);
    if (length == 0) {
      if (quoted) out += '\'';
      quoted = false;
      if (!escaped) out += "$'";
      escaped = true;
      detail::appendEscaped(out, static_cast<std::uint8_t>(name[at]));
      ++at;
      continue;
    }
    if (escaped) out += '\'';
    escaped = false;
    if (!quoted) out += '\'';
    quoted = true;
    if (name[at] == '\'') {
      out += "'\\''";
    } else {
      out.append(name.substr(at, length));
    }
    at += length;
  }
  if (quoted || escaped) out += '\'';
  return out;
}

// A name set off from the words of a report, as usage errors quote an
// argument: a name the terminal can show between single quotes as it is
// ('L'), any other in the form shownName gives, which quotes it already.
inline std::string quotedName(std::string_view name) {
  if (needsQuoting(name)) return shownName(name);
  std::string out;
  out.reserve(name.size() + 2);
  out += '\'';
  out += name;
  out += '\'';
  return out;
}

}  // namespace drvlib::text
