// The plain names' host entries against the whole name rules: a table of
// the names a driver's files have and of those just past the plain form,
// and a sweep of every byte at every place and of short names made of the
// characters that matter to the rules.
#include "files/plain_name.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

namespace drvlib::files {
namespace {

// The host entry the whole rules give, if they give one.
std::optional<std::string> byTheRules(const std::string& name) {
  const Named named = resolveName(name, Access::kBinary).named;
  if (const auto* entry = std::get_if<HostEntry>(&named)) return entry->name;
  return std::nullopt;
}

// A plain name gives exactly the rules' entry. Gives whether it was plain.
bool plainAsTheRules(const std::string& name) {
  const std::optional<HostEntry> plain = plainHostEntry(name);
  if (!plain) return false;
  EXPECT_EQ(std::optional<std::string>(plain->name), byTheRules(name))
      << "'" << name << "'";
  return true;
}

TEST(PlainName, DriverFileNamesAndTheFormsPastThem) {
  struct Case {
    std::string name;
    std::optional<std::string> entry;  // nothing: left to the whole rules
  };
  const Case cases[] = {
      {"DRV00001.dvr", "DRV00001.DVR"},
      {"hp      .cod", "HP.COD"},
      {"a.b", "A.B"},
      {"Mx-80~!#.d$&", "MX-80~!#.D$&"},
      {"\xE9t\xE9.dvr", "\xE9T\xE9.DVR"},
      {"CONSOLE .dvr", "CONSOLE.DVR"},
      {"COM5.dvr", "COM5.DVR"},
      // Devices, whatever the extension and the padding.
      {"con     .dvr", std::nullopt},
      {"NUL.cod", std::nullopt},
      {"Lpt1.x", std::nullopt},
      {"aux .dvr", std::nullopt},
      // Blanks the rules keep, or a name of blanks alone.
      {"A B     .dvr", std::nullopt},
      {" AB     .dvr", std::nullopt},
      {"        .dvr", std::nullopt},
      {"AB.d r", std::nullopt},
      // Fields past 8 + 3, or missing, or a second dot.
      {"ABCDEFGHI.dvr", std::nullopt},
      {"ABC.dvrx", std::nullopt},
      {"ABC.", std::nullopt},
      {".dvr", std::nullopt},
      {"ABC", std::nullopt},
      {"A.B.C", std::nullopt},
      // Refused characters, separators, control bytes, a system device.
      {"A:B.dvr", std::nullopt},
      {"A*.dvr", std::nullopt},
      {"A/B.dvr", std::nullopt},
      {"A\\B.dvr", std::nullopt},
      {std::string("A\x01.dvr"), std::nullopt},
      {std::string("A\0.dvr", 6), std::nullopt},
      {"SCRN:.dvr", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<HostEntry> plain = plainHostEntry(c.name);
    EXPECT_EQ(plain ? std::optional<std::string>(plain->name) : std::nullopt,
              c.entry)
        << "'" << c.name << "'";
    plainAsTheRules(c.name);
  }
}

TEST(PlainName, EveryByteAtEveryPlaceAndShortNamesGiveTheRulesEntry) {
  int plain = 0;
  for (const std::string base :
       {"ABCDEFGH.dvr", "hp      .cod", "con.dvr", "COM1.cod", "A.B"}) {
    for (std::size_t place = 0; place < base.size(); ++place) {
      for (unsigned byte = 0; byte < 256; ++byte) {
        std::string name = base;
        name[place] = static_cast<char>(byte);
        plain += plainAsTheRules(name);
      }
    }
  }
  // Every name of up to six characters from those that matter to the rules
  // (CON and NUL among them).
  const std::string alphabet = "cOnUl. :/*\x01\xE9";
  std::string name;
  auto sweep = [&](auto&& self, std::size_t length) -> void {
    if (name.size() == length) {
      plain += plainAsTheRules(name);
      return;
    }
    for (const char c : alphabet) {
      name.push_back(c);
      self(self, length);
      name.pop_back();
    }
  };
  for (std::size_t length = 0; length <= 6; ++length) sweep(sweep, length);
  // The sweep reached plain names, not only refusals.
  EXPECT_GT(plain, 10000);
}

}  // namespace
}  // namespace drvlib::files
