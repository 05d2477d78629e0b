/*
 * The option table and its two lookups: a short name is found by its letter, a long one by exact
 * name or by a prefix that fits a single row. Both return a pointer into the constant table, so
 * callers never own or free it.
 */
#include "run/command_line_option_table.hpp"

#include <array>

namespace drvlib::run {

namespace {

// Row order shows in messages: '--d' fits two rows and is reported as '--directory' '--debug', in
// this order.
constexpr std::array<OptionRule, 21> kOptions{{
    {OptionId::kList, 'l', "list", false},
    {OptionId::kJson, 'j', "json", false},
    {OptionId::kTest, 't', "test", false},
    {OptionId::kExtract, 'x', "extract", false},
    {OptionId::kCodeTails, 'c', "code-tails", false},
    {OptionId::kDirectory, 'd', "directory", true},
    {OptionId::kNoClobber, 'n', "no-clobber", false},
    {OptionId::kEntry, 'e', "entry", true},
    {OptionId::kListing, 'o', "listing", true},
    {OptionId::kComma, '\0', "comma", true},
    {OptionId::kDebug, '\0', "debug", true},
    {OptionId::kTarget, '\0', "target", true},
    {OptionId::kQuiet, 'q', "quiet", false},
    {OptionId::kVerbose, 'v', "verbose", false},
    {OptionId::kForce, '\0', "force", false},
    {OptionId::kToStandardOutput, 'p', "to-stdout", false},
    {OptionId::kNames, '1', "names", false},
    {OptionId::kCreate, '\0', "create", true},
    {OptionId::kFromJson, '\0', "from-json", true},
    {OptionId::kHelp, 'h', "help", false},
    {OptionId::kVersion, '\0', "version", false},
}};

}  // namespace

const OptionRule* findShort(char name) {
  for (const OptionRule& rule : kOptions) {
    // Rows without a short name hold '\0', so a NUL character in an argument must not match them.
    if (rule.shortName != '\0' && rule.shortName == name) return &rule;
  }
  return nullptr;
}

const OptionRule* findLong(std::string_view name, std::string& ambiguous) {
  const OptionRule* found = nullptr;
  int matches = 0;
  for (const OptionRule& rule : kOptions) {
    // An exact name returns at once, so '--list' is never ambiguous with '--listing'.
    if (rule.longName == name) return &rule;
    if (rule.longName.substr(0, name.size()) == name) {
      found = &rule;
      ++matches;
      // Filled for a single match too, so it tells of ambiguity only when the result is null.
      ambiguous.append(" '--").append(rule.longName).append("'");
    }
  }
  return matches == 1 ? found : nullptr;
}

}  // namespace drvlib::run
