/*
 * Holds the --help and --version texts as constants and writes a finished text to standard output,
 * turning a refused write into an exit status. The help is joined from two fixed parts with the
 * host's own sentence between them, while the version text is handed out as it stands. Both come
 * out with bare LF, and the writing step changes no bytes, so line ends have to be converted in
 * between: runProgram passes either text through withHostLineEnds and then to showProgramText.
 * Nothing is remembered from one call to the next.
 */
#include "run/program_texts.hpp"

#include <string>

#include "console/console.hpp"
#include "files/host_errors.hpp"

#ifndef DRVLIB_VERSION
// Has to be a string literal, quotes included, because kVersionText joins it to its neighbours at
// compile time; a build that defines it as a bare 1.2.3 does not compile. With this default the
// first line reads "drvlib 1.0.0".
#define DRVLIB_VERSION "1.0.0"
#endif

namespace drvlib::run {

namespace {

// Adjacent literals join with nothing between them, so each line of the text carries its own \n,
// and a line split over two literals keeps its space at the end of the first. Only LF belongs
// here: withHostLineEnds copies a CR through unchanged, beside the line end it puts in. The last
// sentence has no LF, since the host's text begins with one.
constexpr std::string_view kHelpBeforeNames =
    "Usage: drvlib [OPTION]... LIBRARY...\n"
    "  or:  drvlib --create=NEW.LBR [-nv] FILE.DVR...\n"
    "  or:  drvlib --create=NEW.LBR [-nv] --from-json=LIB.json DIR\n"
    "  or:  drvlib    (no arguments: asks the DOS program's seven questions)\n"
    "Lists and unpacks Lotus Driver Library (.LBR) files.\n"
    "\n"
    "With LIBRARY arguments drvlib asks nothing: it checks each LIBRARY (a\n"
    "host path) first, lists it on standard output, one run after the\n"
    "other, and reports every problem as one line on standard error. A file\n"
    "that is no driver library is reported and left alone; a damaged entry\n"
    "is reported, and the entries after it are still unpacked.\n"
    "\n"
    "  -l, --list             list each LIBRARY (the default); with -v a long\n"
    "                           listing with sizes, a header and a total\n"
    "  -1, --names            list the entries' names alone, one per line;\n"
    "                           with several LIBRARY arguments each\n"
    "                           library's names are headed by PATH:\n"
    "  -j, --json             each LIBRARY's directory as one JSON object per\n"
    "                           line (JSON Lines; jq -s makes one document)\n"
    "  -t, --test             check each LIBRARY as -x -c would meet it, "
    "write\n"
    "                           nothing: one verdict line per LIBRARY on\n"
    "                           standard output (PATH: OK, 6 drivers; PATH:\n"
    "                           FAILED, 5 damaged entries; PATH: not a\n"
    "                           driver library; PATH: cannot be read (...)),\n"
    "                           with several a last line that sums them up\n"
    "                           (3 libraries: 1 OK, 2 failed); the problems\n"
    "                           on standard error\n"
    "  -x, --extract          write a driver file (NAME.DVR) for each entry\n"
    "  -c, --code-tails       write a code-tail file (NAME.COD) for each "
    "entry\n"
    "  -p, --to-stdout        write the driver bytes (with -c, the code-tail\n"
    "                           bytes) to standard output, nothing else there\n"
    "  -d, --directory=DIR    put driver and code-tail files in DIR (created\n"
    "                           with its parents when the first file is\n"
    "                           written); default the current one\n"
    "  -n, --no-clobber       never overwrite an existing driver or code-tail\n"
    "                           file (with --create, an existing NEW.LBR)\n"
    "  -e, --entry=PATTERN    only entries whose name matches PATTERN (shell\n"
    "                           wildcards, any case); may be repeated\n"
    "  -o, --listing=FILE     write the listing to FILE (CR LF lines)\n"
    "      --comma=FILE       also write the comma-delimited listing to FILE;\n"
    "                           --comma=- writes it to standard output in\n"
    "                           place of the listing\n"
    "      --debug=FILE       also write the debug listing to FILE;\n"
    "                           --debug=- writes it to standard output in\n"
    "                           place of the listing\n"
    "      --target=TEXT      the listing's target column (default: DIR as\n"
    "                           given, or .)\n"
    "      --force            read a file that is no driver library as the\n"
    "                           dialogue would (still reported, status 1)\n"
    "  -q, --quiet            no listing (nor -t verdict) on standard output\n"
    "  -v, --verbose          name each file written (with --create, each\n"
    "                           entry added) on standard error\n"
    "      --create=NEW.LBR   write a new library of one entry per FILE.DVR,\n"
    "                           named by its file name, in the order given;\n"
    "                           - writes it to standard output\n"
    "      --from-json=LIB.json  with --create: the library that LIB.json "
    "(one\n"
    "                           line of -j) describes, exactly, from the\n"
    "                           driver files in DIR that -x wrote of it\n"
    "  -h, --help             show this text and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Examples:\n"
    "  drvlib SAMPLE.LBR                    list a library\n"
    "  drvlib -x -d out SAMPLE.LBR          unpack every driver into out\n"
    "  drvlib -t -q *.LBR                   check a folder of libraries\n"
    "  drvlib -j *.LBR | jq -s .            one JSON document of them all\n"
    "  drvlib -p -e EPSON SAMPLE.LBR | xxd  one driver to standard output\n"
    "  drvlib --create=MINE.LBR EPSON.DVR HPLJ.DVR\n"
    "                                       a library of two drivers\n"
    "\n"
    "Without arguments drvlib asks seven questions on the console (or reads\n"
    "the answers from standard input, one per line): the target\n"
    "subdirectory, the library file name, the output .lst name (empty for\n"
    "the screen), and whether to write .dvr driver files, .cod code-tail\n"
    "files, a comma-delimited .dta listing and a .dbg debug listing. An\n"
    "empty answer takes the default in brackets. The target subdirectory\n"
    "must exist before a run that unpacks; a library name that does not\n"
    "exist is created empty, as DOS did.";

// The leading LF makes the blank line before "Exit status" only because the host's text has
// already ended its own line. The statuses repeat what other code returns, such as the 2 of
// refuseCommandLine, so the two have to change together.
constexpr std::string_view kHelpAfterNames =
    "\n"
    "Exit status: 0 after a complete run, 1 after a problem with a library,\n"
    "an entry or a file, or a PATTERN that matched no entry (the dialogue:\n"
    "after a failure report), 2 after a usage error, 130 after a break.\n"
    "A reader of standard output that goes away ends drvlib by SIGPIPE.\n";

// The version is spliced in by the preprocessor, so the whole text is a single literal and needs
// no building at run time.
constexpr std::string_view kVersionText =
    "drvlib " DRVLIB_VERSION
    "\n"
    "Copyright (C) 2026 the drvlib authors\n"
    "License MIT: <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

// Adds no separator of its own: the line breaks at both joins come from the pieces. With
// kPosixWhereNamesAre the result runs "as DOS did.", then "Drive C: is the directory drvlib is
// started in." on the next line, a blank line, and "Exit status: ...". The returned string owns
// its bytes, so the argument need only last for the call.
std::string helpText(std::string_view whereNamesAre) {
  std::string text(kHelpBeforeNames);
  text.append(whereNamesAre);
  text.append(kHelpAfterNames);
  return text;
}

// The view points at a literal, so it stays valid for the whole run and the caller has nothing to
// keep alive.
std::string_view versionText() { return kVersionText; }

// `text` must already have the host's line ends; `lineEnd` serves only the error line. runProgram
// gets here before installBreakHandlers, so on POSIX the program has not yet set SIGPIPE to
// ignored.
int showProgramText(std::string_view text, std::string_view lineEnd) {
  const int error = console::writeWhole(1, text);
  if (error == 0) return 0;
  std::string line = "drvlib: write error: ";
  line.append(files::hostErrorText(error)).append(lineEnd);
  // The result is not looked at: if standard error refuses the line too, the status 1 still tells
  // of the failure.
  console::writeWhole(2, line);
  return 1;
}

}  // namespace drvlib::run
