#include "output/verdict_file_kind.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace drvlib::output {
namespace {

std::string kindOf(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::optional<FileKind> kind =
      fileKindOf(std::span<const std::uint8_t>(data, bytes.size()));
  if (!kind) return "-";
  return std::string(kind->name) + (kind->certain ? " (certain)" : "");
}

TEST(FileKind, CommonSignaturesAndText) {
  using namespace std::string_view_literals;
  const std::string line = "root:x:0:0:root:/root:/bin/bash\n";
  std::string longText;
  while (longText.size() < 84) longText += line;
  struct Case {
    std::string_view bytes;
    const char* kind;
  } const cases[] = {
      {"PK\x03\x04\x14\x00\x00\x00"sv, "a ZIP archive (certain)"},
      {"PK\x05\x06\0\0\0\0"sv, "a ZIP archive (certain)"},
      {"PK\x03"sv, "-"},  // too short to be the signature
      {"\x1f\x8b\x08\x00\0\0\0\0"sv, "a gzip file"},
      {"7z\xbc\xaf\x27\x1c\0\x04"sv, "a 7z archive (certain)"},
      {"Rar!\x1a\x07\x01\x00"sv, "a RAR archive (certain)"},
      {"%PDF-1.4\n%\xe2\xe3\xcf\xd3"sv, "a PDF document (certain)"},
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv, "a PNG image (certain)"},
      {"MZ\x90\0\x03\0\0\0"sv, "a DOS or Windows executable"},
      {"\x7f"
       "ELF\x02\x01\x01\0"sv,
       "an ELF file (certain)"},
      // Text through the header and the first entry rules a library out;
      // less of it only names a file that is no library.
      {longText, "plain text (certain)"},
      {line, "plain text"},
      {"caf\xc3\xa9 au lait\r\n\ttab\f"sv, "plain text"},
      {"ends in a cut sequence \xe2\x82"sv, "plain text"},
      {"abc"sv, "-"},  // shorter than a header
      {"bad \xc3(utf-8"sv, "-"},
      {"a bell\a in it"sv, "-"},
      {"DEL \x7f in it"sv, "-"},
      {"overlong \xc0\xaf"sv, "-"},
      // A driver library: a header and a directory entry.
      {"DL\x06\0EPSON\0\0\0\xe4\x01\0\0"sv, "-"},
      {""sv, "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kindOf(c.bytes), c.kind) << c.bytes;
  }
}

}  // namespace
}  // namespace drvlib::output
