/*
 * Turns the arguments into settings in two passes. The first walks them left to right, looks each
 * option up in the option table and stores its effect. The second, checkWhole, runs only when that
 * walk reached the end without help, version or an error, and applies the rules that depend on
 * several options together. Both passes share one result whose action starts as kRun; the first
 * change of it ends the work, so one problem at most is reported. The settings copy what they
 * keep, so they may outlive the arguments.
 */
#include "run/command_line_options.hpp"

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "run/command_line_option_table.hpp"
#include "run/entry_pattern.hpp"
#include "text/shown_name.hpp"

namespace drvlib::run {

namespace {

// An argument echoed back, in the form every report gives a name.
std::string quoted(std::string_view text) { return text::quotedName(text); }

// Good for one parse: the result is moved out at the end.
class Parser {
 public:
  explicit Parser(const std::vector<std::string_view>& arguments)
      : arguments_(arguments) {}

  // An option that takes the following argument as its value moves next_ on itself, so the loop
  // goes on after the value.
  ParsedCommandLine parse() {
    bool optionsEnded = false;
    for (next_ = 0; next_ < arguments_.size() && !done(); ++next_) {
      const std::string_view argument = arguments_[next_];
      // A lone "-" and an empty argument are operands here. The size test comes first, so
      // argument[0] is never read from an empty view.
      if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
        result_.settings.libraries.emplace_back(argument);
      } else if (argument == "--") {
        optionsEnded = true;
      } else if (argument.substr(0, 2) == "--") {
        parseLong(argument.substr(2));
      } else {
        parseShortCluster(argument.substr(1));
      }
    }
    // Help and version skip these checks, so '-j -x --help' shows the help though -x does not go
    // with -j.
    if (!done()) checkWhole();
    return std::move(result_);
  }

 private:
  // True once help, version or a usage error is settled. Both parsing loops test it, so later
  // arguments can't replace the first outcome.
  bool done() const {
    return result_.action != ParsedCommandLine::Action::kRun;
  }

  // Only records the problem; the caller still has to return. A second call would overwrite the
  // first message.
  void fail(std::string problem) {
    result_.action = ParsedCommandLine::Action::kUsageError;
    result_.problem = std::move(problem);
  }

  // The problem as its pieces, joined where it is met: never inlined into
  // checkWhole, which every command line runs (and Node compiles whole).
  [[gnu::noinline]] void failJoined(
      std::initializer_list<std::string_view> pieces) {
    // The pieces are views. A temporary such as the result of quoted() lives until the call is
    // over, which is long enough because the text is copied here.
    std::string problem;
    for (const std::string_view piece : pieces) problem.append(piece);
    fail(std::move(problem));
  }

  // The next argument as an option's value, or nothing at the end.
  std::optional<std::string_view> takeNext() {
    // Takes whatever follows, even text that looks like an option: in '-e --help' the pattern is
    // "--help".
    if (next_ + 1 >= arguments_.size()) return std::nullopt;
    return arguments_[++next_];
  }

  void parseLong(std::string_view text) {
    // Without '=' this is npos, and the name below is then the whole text. Only the first '='
    // divides, so a value may contain more of them.
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    std::string candidates;
    const OptionRule* rule = findLong(name, candidates);
    if (rule == nullptr) {
      // A null rule has two causes, told apart by the candidates: several prefix matches leave
      // their names here, no match leaves it empty.
      if (!candidates.empty()) {
        fail("option " + quoted("--" + std::string(name)) +
             " is ambiguous; possibilities:" + candidates);
      } else {
        // Shows the argument with its value, as in '--zap=1', whereas the ambiguous case above
        // shows the name alone.
        fail("unrecognized option " + quoted("--" + std::string(text)));
      }
      return;
    }
    // Messages give the full name from the table, even when the user typed a prefix: '--comm' is
    // reported as '--comma'.
    const std::string shown = "--" + std::string(rule->longName);
    if (!rule->takesValue) {
      if (equals != std::string_view::npos) {
        fail("option '" + shown + "' doesn't allow an argument");
        return;
      }
      apply(*rule, {});
      return;
    }
    if (equals != std::string_view::npos) {
      // '--target=' passes an empty value, which is not the same as a missing one; checkWhole
      // decides which options may be empty.
      apply(*rule, text.substr(equals + 1));
      return;
    }
    const std::optional<std::string_view> value = takeNext();
    if (!value) {
      fail("option '" + shown + "' requires an argument");
      return;
    }
    apply(*rule, *value);
  }

  // Reads letters until one takes a value, which uses up the rest. In "-xcdout/r200" x and c are
  // flags and d gets "out/r200".
  void parseShortCluster(std::string_view cluster) {
    // done() matters inside a cluster too: in "-hz" the h settles the outcome and z is never
    // looked up.
    for (std::size_t i = 0; i < cluster.size() && !done(); ++i) {
      const OptionRule* rule = findShort(cluster[i]);
      if (rule == nullptr) {
        fail("invalid option -- " + quoted(cluster.substr(i, 1)));
        return;
      }
      if (!rule->takesValue) {
        apply(*rule, {});
        continue;
      }
      // The rest of the argument is the value; without a rest, the next
      // argument is.
      if (i + 1 < cluster.size()) {
        // The rest is taken as it stands, so "-d=out" gives the value "=out".
        apply(*rule, cluster.substr(i + 1));
        return;
      }
      const std::optional<std::string_view> value = takeNext();
      if (!value) {
        fail("option requires an argument -- " + quoted(cluster.substr(i, 1)));
        return;
      }
      apply(*rule, *value);
      return;
    }
  }

  void setMode(CommandMode mode, std::string_view shown) {
    // The mode alone can't show whether it was chosen, since kList is also the default. With
    // modeOption_ empty any mode may be set; after '-l' a '-j' is refused, while a repeated '-l'
    // passes.
    if (!modeOption_.empty() && result_.settings.mode != mode) {
      fail("options " + modeOption_ + " and " + std::string(shown) +
           " cannot be used together");
      return;
    }
    result_.settings.mode = mode;
    modeOption_ = shown;
  }

  // Stores one option's effect. A repeated option with a value replaces the earlier one, except
  // -e, which adds to the list. Conflicts other than two modes wait for checkWhole, so they are
  // found in whatever order the options come.
  void apply(const OptionRule& rule, std::string_view value) {
    CommandLine& s = result_.settings;
    switch (rule.id) {
      case OptionId::kList:
        setMode(CommandMode::kList, "-l");
        break;
      case OptionId::kJson:
        setMode(CommandMode::kJson, "-j");
        break;
      case OptionId::kTest:
        setMode(CommandMode::kTest, "-t");
        break;
      case OptionId::kExtract:
        s.extractDrivers = true;
        break;
      case OptionId::kCodeTails:
        s.extractCodeTails = true;
        break;
      case OptionId::kDirectory:
        s.directory = std::string(value);
        break;
      case OptionId::kNoClobber:
        s.noClobber = true;
        break;
      case OptionId::kEntry:
        // Checked before it is stored, so entryPatterns holds only patterns that passed.
        if (const std::optional<std::string> problem = patternProblem(value)) {
          fail("malformed PATTERN " + quoted(value) + ": " + *problem);
          return;
        }
        s.entryPatterns.emplace_back(value);
        break;
      case OptionId::kListing:
        s.listingFile = std::string(value);
        break;
      case OptionId::kComma:
        s.commaFile = std::string(value);
        break;
      case OptionId::kDebug:
        s.debugFile = std::string(value);
        break;
      case OptionId::kTarget:
        s.target = std::string(value);
        break;
      case OptionId::kQuiet:
        s.quiet = true;
        break;
      case OptionId::kVerbose:
        s.verbose = true;
        break;
      case OptionId::kForce:
        s.force = true;
        break;
      case OptionId::kToStandardOutput:
        s.toStandardOutput = true;
        break;
      case OptionId::kNames:
        // Kept outside the settings until checkWhole, which first has to refuse it in other modes
        // and with -p.
        names_ = true;
        break;
      case OptionId::kCreate:
        setMode(CommandMode::kCreate, "--create");
        s.createFile = std::string(value);
        break;
      case OptionId::kFromJson:
        s.fromJson = std::string(value);
        break;
      case OptionId::kHelp:
        result_.action = ParsedCommandLine::Action::kHelp;
        break;
      case OptionId::kVersion:
        result_.action = ParsedCommandLine::Action::kVersion;
        break;
    }
  }

  // The rules that need every option: a LIBRARY, the modes that write
  // nothing, one output per stream and one stream per file.
  void checkWhole() {
    // The order of the checks decides which problem is named when there are several. Some steps
    // also fill in settings, so they come after the checks that would be misled by them.
    CommandLine& s = result_.settings;
    struct Writer {
      bool given;
      std::string_view shown;
    };
    // An empty name names no file: refused here rather than met as "No such
    // file or directory" with nothing to show.
    const std::array<
        std::pair<const std::optional<std::string>*, std::string_view>, 6>
        named{{{&s.directory, "-d"},
               {&s.listingFile, "-o"},
               {&s.commaFile, "--comma"},
               {&s.debugFile, "--debug"},
               {&s.createFile, "--create"},
               {&s.fromJson, "--from-json"}}};
    // --target is not in the list because it is free text and may be empty.
    for (const auto& [value, shown] : named) {
      if (*value && (*value)->empty()) {
        failJoined({"option ", shown, " needs a name, not ''"});
        return;
      }
    }
    // Creating has its own rules for operands and options, so nothing below applies to it.
    if (s.mode == CommandMode::kCreate) {
      checkCreate();
      return;
    }
    if (s.fromJson) {
      fail("option --from-json needs --create");
      return;
    }
    for (const std::string& library : s.libraries) {
      if (library.empty()) {
        fail("a LIBRARY operand is empty");
        return;
      }
    }
    // Only setMode changes the mode, so modeOption_ is filled here and names -j or -t in the
    // message.
    if (s.mode != CommandMode::kList) {
      const std::array<Writer, 7> writers{{
          {s.extractDrivers, "-x"},
          {s.extractCodeTails, "-c"},
          {s.toStandardOutput, "-p"},
          {names_, "-1"},
          {s.listingFile.has_value(), "-o"},
          {s.commaFile.has_value(), "--comma"},
          {s.debugFile.has_value(), "--debug"},
      }};
      for (const Writer& writer : writers) {
        if (writer.given) {
          failJoined(
              {"option ", writer.shown, " cannot be used with ", modeOption_});
          return;
        }
      }
    }
    if (s.toStandardOutput) {
      // The bytes go to standard output: no directory, no file to keep, no
      // listing there.
      const std::array<Writer, 3> others{{
          {s.directory.has_value(), "-d"},
          {s.noClobber, "-n"},
          {names_, "-1"},
      }};
      for (const Writer& other : others) {
        if (other.given) {
          failJoined({"option ", other.shown, " cannot be used with -p"});
          return;
        }
      }
      // -p alone means the driver bytes; with -c alone it leaves the drivers out. Setting this
      // before the mode check would make '-j -p' complain about -x, which the user never gave.
      if (!s.extracts()) s.extractDrivers = true;
    }
    struct Output {
      const std::optional<std::string>& file;
      std::string_view shown;
    };
    // Lets -p take part in the comparison as an output named "-". It has to be a named local,
    // since Output holds a reference to it.
    const std::optional<std::string> bytesOut =
        s.toStandardOutput ? std::optional<std::string>(kStandardOutputName)
                           : std::nullopt;
    const std::array<Output, 4> outputs{{
        {bytesOut, "-p"},
        {s.listingFile, "-o"},
        {s.commaFile, "--comma"},
        {s.debugFile, "--debug"},
    }};
    // Compares each pair once, in table order, so '-o R --comma=R' is reported with -o first.
    // Names are compared as spelled.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      for (std::size_t j = i + 1; j < outputs.size(); ++j) {
        // Both must be present before either is dereferenced.
        if (!outputs[i].file || !outputs[j].file ||
            *outputs[i].file != *outputs[j].file) {
          continue;
        }
        if (*outputs[i].file == kStandardOutputName) {
          failJoined({"options ", outputs[i].shown, " and ", outputs[j].shown,
                      " cannot both write to standard output"});
        } else {
          failJoined({"options ", outputs[i].shown, " and ", outputs[j].shown,
                      " name the same file ", quoted(*outputs[i].file)});
        }
        return;
      }
    }
    // Comes after the option conflicts, so '-j --debug=D' without a library is told about --debug
    // first.
    if (s.libraries.empty()) {
      fail("missing LIBRARY operand");
      return;
    }
    // -1 wins over the long form: '-l -v -1' lists names. The long form needs an explicit -l,
    // which modeOption_ shows and the mode can't.
    if (names_) {
      s.listingForm = ListingForm::kNames;
    } else if (modeOption_ == "-l" && s.verbose) {
      s.listingForm = ListingForm::kLong;
    }
  }

  // --create writes one library and reads driver files: no option that
  // lists, unpacks or chooses entries goes with it.
  void checkCreate() {
    CommandLine& s = result_.settings;
    struct Given {
      bool given;
      std::string_view shown;
    };
    // -n, -q and -v are left out, so they are accepted with --create. Other modes need no row, as
    // setMode has already refused them.
    const std::array<Given, 11> others{{
        {s.extractDrivers, "-x"},
        {s.extractCodeTails, "-c"},
        {s.toStandardOutput, "-p"},
        {names_, "-1"},
        {s.directory.has_value(), "-d"},
        {!s.entryPatterns.empty(), "-e"},
        {s.listingFile.has_value(), "-o"},
        {s.commaFile.has_value(), "--comma"},
        {s.debugFile.has_value(), "--debug"},
        {s.target.has_value(), "--target"},
        {s.force, "--force"},
    }};
    for (const Given& other : others) {
      if (other.given) {
        fail("option " + std::string(other.shown) +
             " cannot be used with --create");
        return;
      }
    }
    // The first pass puts every operand in libraries, whatever the mode. They change lists here,
    // and the clear makes the old list surely empty after the move.
    s.driverFiles = std::move(s.libraries);
    s.libraries.clear();
    for (const std::string& file : s.driverFiles) {
      if (file.empty()) {
        fail(s.fromJson ? "the DIR operand is empty"
                        : "a FILE.DVR operand is empty");
        return;
      }
    }
    // Zero and two or more operands both fail, each with its own message. An empty operand was
    // already refused above.
    if (s.fromJson && s.driverFiles.size() != 1) {
      fail(s.driverFiles.empty() ? "missing DIR operand"
                                 : "--from-json takes one DIR operand");
      return;
    }
    if (s.driverFiles.empty()) {
      fail("missing FILE.DVR operand");
      return;
    }
    // createFile surely has a value here, because the option that sets kCreate also stores it.
    // Equal names are refused unless they are "-", which stands for no named file.
    if (s.fromJson && *s.fromJson == *s.createFile &&
        *s.createFile != kStandardOutputName) {
      fail("options --create and --from-json name the same file " +
           quoted(*s.createFile));
    }
  }

  // A reference: the vector and the text its views point to must last as long as the Parser.
  const std::vector<std::string_view>& arguments_;
  std::size_t next_ = 0;
  std::string modeOption_;  // the option that chose the mode, when one did
  bool names_ = false;      // -1
  ParsedCommandLine result_;
};

}  // namespace

std::string CommandLine::targetText() const {
  // Tests for presence, not for content: '--target=' gives an empty text rather than the directory
  // or ".".
  if (target) return *target;
  if (directory) return *directory;
  return ".";
}

bool CommandLine::listingOnStandardOutput() const {
  if (mode != CommandMode::kList || quiet || toStandardOutput) return false;
  // '-o -' names standard output itself, so it doesn't take the listing away.
  if (listingFile && *listingFile != kStandardOutputName) return false;
  // An unset option never equals "-", so a missing comma or debug file leaves the listing where it
  // is.
  return commaFile != kStandardOutputName && debugFile != kStandardOutputName;
}

ParsedCommandLine parseCommandLine(
    const std::vector<std::string_view>& arguments) {
  return Parser(arguments).parse();
}

}  // namespace drvlib::run
