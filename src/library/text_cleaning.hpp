// The printable forms of a directory entry's three texts. Every byte of the
// field counts (a NUL does not end the text) and nothing is trimmed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace drvlib::library {

// The driver name and the short text are cleaned plainly; the long text also
// shows its separators.
enum class TextForm { kPlain, kLong };

// Bytes 0x20..0x7E are kept; in the long form 0x15 becomes " . "; every other
// byte becomes one space. The result replaces `out`'s contents, reusing its
// storage. checkBreak is made once, before the first byte.
void cleanText(std::span<const std::uint8_t> field, TextForm form,
               std::string& out);

// The same into `out`, which has room for three bytes per byte of the field
// in the long form and one in the plain form; gives the count written.
std::size_t cleanTextInto(std::span<const std::uint8_t> field, TextForm form,
                          char* out);

}  // namespace drvlib::library
