/*
 * Runs literal argument lists through the parser and checks the settings, or the exact problem
 * text for the ones that must be refused. Accepted lines assert the action first, so an unexpected
 * refusal prints its problem and stops before the field checks. Single refusals are rows of a
 * parameterized table near the end. Messages are compared whole, so a change in wording, in option
 * table order or in the order of the checks can show up here.
 */
#include "run/command_line_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drvlib::run {
namespace {

using Action = ParsedCommandLine::Action;

// Takes the vector by value so that a test can pass a braced list. The views point to string
// literals, and the result holds its own strings, so it may be used after the call.
ParsedCommandLine parse(std::vector<std::string_view> arguments) {
  return parseCommandLine(arguments);
}

// Covers both ways a short option gets its value, and options that stand between operands.
TEST(ParseCommandLine, BundledShortOptionsAndValues) {
  // -xcd takes the rest of its argument as DIR; -e takes the next one.
  const ParsedCommandLine parsed =
      parse({"-xcdout/r200", "-e", "EP*", "-eHP??", "A.LBR", "-qv", "B.LBR"});
  // Stops the test on a refusal and prints the problem, since the fields below would then mean
  // little.
  ASSERT_EQ(parsed.action, Action::kRun) << parsed.problem;
  const CommandLine& s = parsed.settings;
  EXPECT_TRUE(s.extractDrivers);
  EXPECT_TRUE(s.extractCodeTails);
  // An unset optional is not equal to any text, so this also shows that -d was met.
  EXPECT_EQ(s.directory, "out/r200");
  // One pattern came as a separate argument and one attached to -e; both are kept, in the order
  // given.
  EXPECT_EQ(s.entryPatterns, (std::vector<std::string>{"EP*", "HP??"}));
  EXPECT_TRUE(s.quiet);
  EXPECT_TRUE(s.verbose);
  // Options after an operand still count; the operands keep their order.
  EXPECT_EQ(s.libraries, (std::vector<std::string>{"A.LBR", "B.LBR"}));
  // No mode option was given, so the default stands.
  EXPECT_EQ(s.mode, CommandMode::kList);
}

// The prefixes are long enough to fit one option: '--deb' fits only --debug, where '--d' would fit
// --directory too. '--listing' is a full name, although '--list' is an option of its own.
TEST(ParseCommandLine, LongOptionsTakeValuesBothWaysAndMayBeShortened) {
  const ParsedCommandLine parsed = parse(
      {"--extract", "--directory", "r200", "--comma=REP.DTA", "--deb=REP.DBG",
       "--target=", "--listing", "REP.LST", "--no-c", "--entry=*", "T.LBR"});
  ASSERT_EQ(parsed.action, Action::kRun) << parsed.problem;
  const CommandLine& s = parsed.settings;
  EXPECT_TRUE(s.extractDrivers);
  EXPECT_EQ(s.directory, "r200");
  EXPECT_EQ(s.commaFile, "REP.DTA");
  EXPECT_EQ(s.debugFile, "REP.DBG");
  EXPECT_EQ(s.target, "");  // an empty target text is a text like any other
  EXPECT_EQ(s.listingFile, "REP.LST");
  EXPECT_TRUE(s.noClobber);
  EXPECT_EQ(s.entryPatterns, std::vector<std::string>{"*"});
}

TEST(ParseCommandLine, ListingFormsAndBytesToStandardOutput) {
  // The long listing needs -l itself; -v alone names the files written.
  EXPECT_EQ(parse({"-lv", "A.LBR"}).settings.listingForm, ListingForm::kLong);
  // Without -l the mode is still kList, so this case shows that the form depends on the option
  // given and not on the mode.
  EXPECT_EQ(parse({"-v", "-x", "A.LBR"}).settings.listingForm,
            ListingForm::kPlain);
  EXPECT_EQ(parse({"--names", "A.LBR"}).settings.listingForm,
            ListingForm::kNames);
  // -p writes driver bytes unless -c asks for the code tails, and takes
  // standard output from the listing.
  const CommandLine drivers = parse({"-p", "A.LBR"}).settings;
  EXPECT_TRUE(drivers.extractDrivers);
  EXPECT_FALSE(drivers.listingOnStandardOutput());
  const CommandLine tails = parse({"--to-stdout", "-c", "A.LBR"}).settings;
  // -c already says what to extract, so -p must not add the drivers.
  EXPECT_FALSE(tails.extractDrivers);
  EXPECT_TRUE(tails.extractCodeTails);
  EXPECT_EQ(parse({"-p", "-n", "A.LBR"}).problem,
            "option -n cannot be used with -p");
  // -p counts as an output named "-", so it meets '--debug=-' in the same comparison that finds
  // two options naming one file.
  EXPECT_EQ(parse({"-p", "--debug=-", "A.LBR"}).problem,
            "options -p and --debug cannot both write to standard output");
  // The unknown option is never looked up, because -h has ended the parse.
  EXPECT_EQ(parse({"-h", "--bogus"}).action, Action::kHelp);
}

// The reason after the colon comes from the pattern check; the parser adds the quoted pattern
// before it.
TEST(ParseCommandLine, AMalformedPatternIsAUsageError) {
  EXPECT_EQ(parse({"-e", "[", "A.LBR"}).problem,
            "malformed PATTERN '[': a '[' is never closed");
  // The C++ literal is the three characters EP and one backslash, which has nothing after it to
  // escape.
  EXPECT_EQ(parse({"--entry=EP\\", "A.LBR"}).problem,
            "malformed PATTERN 'EP\\': a '\\' ends it");
  // Near misses that must be accepted. As in shell patterns, a ']' right after '[' belongs to the
  // set, and a backslash before '[' or '*' makes it an ordinary character.
  for (const std::string_view pattern : {"[]]", "\\[", "[a-z]*", "E\\*"}) {
    EXPECT_EQ(parse({"-e", pattern, "A.LBR"}).action, Action::kRun) << pattern;
  }
}

// The same operands that are libraries in the other modes must end up in driverFiles here.
TEST(ParseCommandLine, CreateTakesItsOperandsAsDriverFiles) {
  const ParsedCommandLine parsed =
      parse({"-v", "--create", "NEW.LBR", "A.DVR", "-n", "b.dvr"});
  ASSERT_EQ(parsed.action, Action::kRun) << parsed.problem;
  const CommandLine& s = parsed.settings;
  EXPECT_EQ(s.mode, CommandMode::kCreate);
  EXPECT_EQ(s.createFile, "NEW.LBR");
  EXPECT_EQ(s.driverFiles, (std::vector<std::string>{"A.DVR", "b.dvr"}));
  // Shows that the operands were moved and not copied to a second list.
  EXPECT_TRUE(s.libraries.empty());
  // -n is one of the options that --create accepts, and it still counts after an operand.
  EXPECT_TRUE(s.noClobber);
  const ParsedCommandLine json =
      parse({"--create=-", "--from-json=L.json", "D"});
  ASSERT_EQ(json.action, Action::kRun) << json.problem;
  // With --from-json the single operand is the directory, kept in the same driverFiles list.
  EXPECT_EQ(json.settings.fromJson, "L.json");
  EXPECT_EQ(json.settings.driverFiles, (std::vector<std::string>{"D"}));
}

TEST(ParseCommandLine, DoubleDashEndsTheOptions) {
  // The -l before "--" is still an option. After it, "-x" and "--help" are plain operands, so
  // neither extraction nor help is switched on.
  const ParsedCommandLine parsed = parse({"-l", "--", "-x", "--help", "-"});
  ASSERT_EQ(parsed.action, Action::kRun) << parsed.problem;
  EXPECT_FALSE(parsed.settings.extractDrivers);
  EXPECT_EQ(parsed.settings.libraries,
            (std::vector<std::string>{"-x", "--help", "-"}));
}

// What comes first decides: help ends the parse before later problems are seen, and a problem
// before help is the one reported.
TEST(ParseCommandLine, HelpAndVersionActWhereTheyStand) {
  EXPECT_EQ(parse({"--help"}).action, Action::kHelp);
  EXPECT_EQ(parse({"--version"}).action, Action::kVersion);
  // '--he' is a prefix of --help alone. The -x and -j around it would conflict, but the check for
  // that is never reached.
  EXPECT_EQ(parse({"-x", "--he", "-j"}).action, Action::kHelp);
  EXPECT_EQ(parse({"-j", "-x", "--help"}).action, Action::kHelp);
  // The value of -e is not an option.
  EXPECT_EQ(parse({"-e", "--help", "A"}).action, Action::kRun);
  // -z fails before --help is read.
  EXPECT_EQ(parse({"-z", "--help"}).action, Action::kUsageError);
}

// Sets the fields directly instead of parsing, so it can try combinations the parser would refuse.
// One object is changed step by step: each step undoes the last one where needed, so that a single
// setting explains the result.
TEST(ParseCommandLine, TargetTextAndWhereTheListingGoes) {
  CommandLine s;
  EXPECT_EQ(s.targetText(), ".");
  EXPECT_TRUE(s.listingOnStandardOutput());
  s.directory = "out/r200";
  // The directory serves as the target text only until a target is set, as the next step shows.
  EXPECT_EQ(s.targetText(), "out/r200");
  s.target = "r200";
  EXPECT_EQ(s.targetText(), "r200");
  s.listingFile = "-";
  EXPECT_TRUE(s.listingOnStandardOutput());
  // The listing file is still "-" here. The parser would refuse the pair, but the method has to
  // give an answer by itself.
  s.commaFile = "-";  // the comma-delimited listing takes standard output
  EXPECT_FALSE(s.listingOnStandardOutput());
  s.commaFile.reset();
  s.listingFile = "REP.LST";
  EXPECT_FALSE(s.listingOnStandardOutput());
  s.listingFile.reset();
  s.quiet = true;
  EXPECT_FALSE(s.listingOnStandardOutput());
  s.quiet = false;
  // The listing files are unset and quiet is off again, so only the mode can make the answer
  // false.
  s.mode = CommandMode::kJson;
  EXPECT_FALSE(s.listingOnStandardOutput());
}

// One refused command line and the full message expected for it. The name labels the case in test
// output.
struct UsageCase {
  const char* name;
  std::vector<std::string_view> arguments;
  std::string problem;
  // GoogleTest finds this by argument-dependent lookup and prints the case by name instead of
  // dumping its contents.
  friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

class UsageErrors : public testing::TestWithParam<UsageCase> {};

// Both checks are EXPECT, so a case with the wrong action still shows the message it got.
TEST_P(UsageErrors, NameTheProblem) {
  const ParsedCommandLine parsed = parseCommandLine(GetParam().arguments);
  EXPECT_EQ(parsed.action, Action::kUsageError);
  EXPECT_EQ(parsed.problem, GetParam().problem);
}

// The rows follow the stages of the parse: missing operands, unknown or incomplete options,
// conflicts of mode and output, then --create. A row should break one rule only, or else the order
// of the checks decides its message: '-t -x A' has a library, so just -x is at fault.
INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrors,
    testing::Values(
        UsageCase{"NoLibrary", {"-x"}, "missing LIBRARY operand"},
        UsageCase{"OnlyDoubleDash", {"--"}, "missing LIBRARY operand"},
        UsageCase{"UnknownShort", {"-xz", "A"}, "invalid option -- 'z'"},
        UsageCase{
            "UnknownLong", {"--zap=1", "A"}, "unrecognized option '--zap=1'"},
        UsageCase{"Ambiguous",
                  {"--d=x", "A"},
                  "option '--d' is ambiguous; possibilities: '--directory' "
                  "'--debug'"},
        UsageCase{"ShortWithoutValue",
                  {"A", "-d"},
                  "option requires an argument -- 'd'"},
        UsageCase{"LongWithoutValue",
                  {"A", "--comma"},
                  "option '--comma' requires an argument"},
        UsageCase{"ValueForFlag",
                  {"--list=yes", "A"},
                  "option '--list' doesn't allow an argument"},
        UsageCase{"TwoModes",
                  {"-j", "A", "--test"},
                  "options -j and -t cannot be used together"},
        UsageCase{"TestWrites",
                  {"-t", "-x", "A"},
                  "option -x cannot be used with -t"},
        UsageCase{"JsonWritesListing",
                  {"-j", "--debug=D", "A"},
                  "option --debug cannot be used with -j"},
        UsageCase{"SameFileTwice",
                  {"-o", "R", "--comma=R", "A"},
                  "options -o and --comma name the same file 'R'"},
        UsageCase{"TwoOnStandardOutput",
                  {"--comma=-", "--debug=-", "A"},
                  "options --comma and --debug cannot both write to "
                  "standard output"},
        UsageCase{"CreateAndList",
                  {"--create", "N", "-l", "A.DVR"},
                  "options --create and -l cannot be used together"},
        UsageCase{"TestAndCreate",
                  {"-t", "--cr=N", "A.DVR"},
                  "options -t and --create cannot be used together"},
        UsageCase{"CreateUnpacks",
                  {"--create", "N", "-x", "A.DVR"},
                  "option -x cannot be used with --create"},
        UsageCase{"CreateListsNames",
                  {"--create", "N", "-1", "A.DVR"},
                  "option -1 cannot be used with --create"},
        UsageCase{"CreateWritesListing",
                  {"--create", "N", "-o", "L", "A.DVR"},
                  "option -o cannot be used with --create"},
        UsageCase{"CreateChoosesEntries",
                  {"--create", "N", "-e", "E*", "A.DVR"},
                  "option -e cannot be used with --create"},
        UsageCase{"CreateWithoutFiles",
                  {"--create", "N"},
                  "missing FILE.DVR operand"},
        UsageCase{"CreateNamesNothing",
                  {"--create=", "A.DVR"},
                  "option --create needs a name, not ''"},
        UsageCase{"JsonWithoutCreate",
                  {"--from-json", "L.json", "D"},
                  "option --from-json needs --create"},
        UsageCase{"JsonWithoutDirectory",
                  {"--create", "N", "--from-json", "L.json"},
                  "missing DIR operand"},
        UsageCase{"JsonWithTwoDirectories",
                  {"--create", "N", "--from-json", "L.json", "D", "E"},
                  "--from-json takes one DIR operand"},
        UsageCase{"CreateOverTheJson",
                  {"--create", "L.json", "--from-json", "L.json", "D"},
                  "options --create and --from-json name the same file "
                  "'L.json'"}),
    [](const testing::TestParamInfo<UsageCase>& param) {
      // GoogleTest puts this into the test's name, so names must be unique and made of letters,
      // digits or underscores.
      return std::string(param.param.name);
    });

}  // namespace
}  // namespace drvlib::run
