// The options of the command-line face as one table: each option's short
// and long name and whether it takes a value, and the lookups getopt_long
// makes in it.
#pragma once

#include <string>
#include <string_view>

namespace drvlib::run {

enum class OptionId {
  kList,
  kJson,
  kTest,
  kExtract,
  kCodeTails,
  kDirectory,
  kNoClobber,
  kEntry,
  kListing,
  kComma,
  kDebug,
  kTarget,
  kQuiet,
  kVerbose,
  kForce,
  kToStandardOutput,
  kNames,
  kCreate,
  kFromJson,
  kHelp,
  kVersion,
};

struct OptionRule {
  OptionId id;
  char shortName;  // '\0' for a long option alone
  std::string_view longName;
  bool takesValue;
};

// The option of a short name, or nothing.
const OptionRule* findShort(char name);

// The exact name wins; otherwise the one option the prefix starts.
// `ambiguous` lists the candidates when there are several.
const OptionRule* findLong(std::string_view name, std::string& ambiguous);

}  // namespace drvlib::run
