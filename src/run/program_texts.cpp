#include "run/program_texts.hpp"

#ifndef DRVLIB_VERSION
#define DRVLIB_VERSION "1.0.0"
#endif

namespace drvlib::run {

namespace {

constexpr std::string_view kHelpBeforeNames =
    "Usage: drvlib [OPTION]... LIBRARY...\n"
    "  or:  drvlib\n"
    "Lists and unpacks Lotus Driver Library (.LBR) files.\n"
    "\n"
    "With LIBRARY arguments drvlib asks nothing: it lists each LIBRARY (a\n"
    "host path) on standard output, one run after the other, and reports\n"
    "every problem as one line on standard error.\n"
    "\n"
    "  -l, --list             list each LIBRARY (the default)\n"
    "  -j, --json             each LIBRARY's directory as one JSON object per\n"
    "                           line\n"
    "  -t, --test             check each LIBRARY's structure, write nothing\n"
    "  -x, --extract          write a driver file (NAME.DVR) for each entry\n"
    "  -c, --code-tails       write a code-tail file (NAME.COD) for each "
    "entry\n"
    "  -d, --directory=DIR    put driver and code-tail files in DIR (created\n"
    "                           with its parents); default the current one\n"
    "  -n, --no-clobber       never overwrite an existing driver or code-tail\n"
    "                           file\n"
    "  -e, --entry=PATTERN    only entries whose name matches PATTERN (shell\n"
    "                           wildcards, any case); may be repeated\n"
    "  -o, --listing=FILE     write the listing to FILE (CR LF lines)\n"
    "      --comma=FILE       also write the comma-delimited listing to FILE\n"
    "                           (- for standard output)\n"
    "      --debug=FILE       also write the debug listing to FILE (- for\n"
    "                           standard output)\n"
    "      --target=TEXT      the listing's target column (default: DIR as\n"
    "                           given, or .)\n"
    "  -q, --quiet            no listing on standard output\n"
    "  -v, --verbose          name each file written on standard error\n"
    "      --help             show this text and exit\n"
    "      --version          show the version and exit\n"
    "\n"
    "Without arguments drvlib asks seven questions on the console (or reads\n"
    "the answers from standard input, one per line): the target\n"
    "subdirectory, the library file name, the output .lst name (empty for\n"
    "the screen), and whether to write .dvr driver files, .cod code-tail\n"
    "files, a comma-delimited .dta listing and a .dbg debug listing.";

constexpr std::string_view kHelpAfterNames =
    "\n"
    "Exit status: 0 after a complete run, 1 after a problem with a library\n"
    "or a file (the dialogue: after a failure report), 2 after a usage\n"
    "error, 130 after a break.\n";

constexpr std::string_view kVersionText =
    "drvlib " DRVLIB_VERSION
    "\n"
    "Copyright (C) 2026 the drvlib authors\n"
    "License MIT: <https://opensource.org/license/mit>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace

std::string helpText(std::string_view whereNamesAre) {
  std::string text(kHelpBeforeNames);
  text.append(whereNamesAre);
  text.append(kHelpAfterNames);
  return text;
}

std::string_view versionText() { return kVersionText; }

}  // namespace drvlib::run
