#include "text/shown_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace drvlib::text {
namespace {

struct ShownRow {
  std::string name;
  std::string shown;
};

TEST(ShownName, QuotesOnlyNamesATerminalCannotShowAsTheyAre) {
  const ShownRow rows[] = {
      // Printable names, UTF-8 among them, stay as they are: blanks, quotes
      // and shell characters too.
      {"TTTT.LBR", "TTTT.LBR"},
      {"my lib's.lbr", "my lib's.lbr"},
      {"caf\xC3\xA9.lbr", "caf\xC3\xA9.lbr"},
      {"", ""},
      // Control bytes, in the middle, at either end, in runs.
      {"a\nb", "'a'$'\\n''b'"},
      {"\x1B[31mred", "$'\\033''[31mred'"},
      {"x\r\n", "'x'$'\\r\\n'"},
      {"\t", "$'\\t'"},
      {"del\x7F", "'del'$'\\177'"},
      // A quote in a quoted name.
      {"it's\n", "'it'\\''s'$'\\n'"},
      // Bytes that are no UTF-8: a stray continuation, a cut sequence, an
      // overlong form, a surrogate; and a C1 control written in UTF-8.
      {"a\x80", "'a'$'\\200'"},
      {"\xC3", "$'\\303'"},
      {"\xC0\xAF", "$'\\300\\257'"},
      {"\xED\xA0\x80", "$'\\355\\240\\200'"},
      {"\xC2\x9B"
       "2J",
       "$'\\302\\233''2J'"},
  };
  for (const ShownRow& row : rows) {
    EXPECT_EQ(shownName(row.name), row.shown) << row.shown;
  }
}

}  // namespace
}  // namespace drvlib::text
