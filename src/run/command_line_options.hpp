// The options of the command-line face, `drvlib [OPTION]... LIBRARY...`, as a
// pure function from the arguments to the settings of the run or a usage
// error. The conventions are getopt_long's: short options bundle ("-xc"),
// a short option's value is the rest of its argument or the next argument,
// a long option's value is "--opt=VALUE" or the next argument, a long option
// may be shortened to any unambiguous prefix, options and operands may be
// mixed, and "--" ends the options.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drvlib::run {

enum class CommandMode {
  kList,    // the listing of each library (the default)
  kJson,    // the directory of each library as one JSON object per line
  kTest,    // a verdict on each library's structure, nothing written
  kCreate,  // --create: a new library from driver files
};

// How the listing on standard output is shown.
enum class ListingForm {
  kPlain,  // the listing file's lines
  kLong,   // -l -v: a table for a person, with a header and a total
  kNames,  // -1: the cleaned names alone, one per line
};

// "-" as a FILE stands for standard output.
inline constexpr std::string_view kStandardOutputName = "-";

struct CommandLine {
  CommandMode mode = CommandMode::kList;
  bool extractDrivers = false;             // -x
  bool extractCodeTails = false;           // -c
  std::optional<std::string> directory;    // -d DIR
  bool noClobber = false;                  // -n
  std::vector<std::string> entryPatterns;  // -e PATTERN, each one
  std::optional<std::string> listingFile;  // -o FILE
  std::optional<std::string> commaFile;    // --comma=FILE
  std::optional<std::string> debugFile;    // --debug=FILE
  std::optional<std::string> target;       // --target=TEXT
  bool quiet = false;                      // -q
  bool verbose = false;                    // -v
  bool force = false;                      // --force
  bool toStandardOutput = false;           // -p
  ListingForm listingForm = ListingForm::kPlain;
  std::vector<std::string> libraries;
  // --create NEW.LBR: the library to write ("-": standard output), from
  // the driver files that are the operands, or with --from-json LIB.json
  // from the one operand DIR that holds them.
  std::optional<std::string> createFile;
  std::optional<std::string> fromJson;
  std::vector<std::string> driverFiles;  // FILE.DVR... or DIR

  // The text of the listing's target column: --target, else the -d argument
  // as given, else ".".
  std::string targetText() const;
  bool extracts() const { return extractDrivers || extractCodeTails; }
  // Whether the listing goes to standard output: not with -q or -p, not
  // when -o names a file, and not when the comma-delimited or debug listing
  // has taken standard output.
  bool listingOnStandardOutput() const;
};

struct ParsedCommandLine {
  enum class Action { kRun, kHelp, kVersion, kUsageError };
  Action action = Action::kRun;
  CommandLine settings;
  std::string problem;  // for a usage error: the one line that names it
};

// `arguments` are argv[1] on. --help and --version act where they stand:
// a usage problem before them is reported, anything after them is ignored.
ParsedCommandLine parseCommandLine(
    const std::vector<std::string_view>& arguments);

}  // namespace drvlib::run
