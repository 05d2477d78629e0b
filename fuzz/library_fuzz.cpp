// libFuzzer target: any bytes as a driver library, listed and unpacked with
// every output asked for, then checked against what the bytes call for.
//
// Each run works in one temporary directory per process, emptied before the
// run: the library LIB.LBR and the target subdirectory R2XX. The run asks for
// driver files, code tails and the comma and debug listings (OUT.LST, OUT.DTA,
// OUT.DBG), and closes every file afterwards as the end of a run does. A
// broken property aborts, so libFuzzer keeps the input:
//   - nothing exists but the library, the three listings and R2XX at the
//     root, and plain .DVR / .COD files inside R2XX;
//   - the library is unchanged and nothing reached the screen;
//   - every listing line is bytes 0x20..0x7E ended by CR LF;
//   - every driver file is the entry's bytes 16..79 followed by the
//     library's bytes from bodyOffset (cut where the library ends), every
//     code tail the same body alone, checked against the last entry that
//     writes that name; a file an entry must leave behind is there;
//   - the run ends normally after the last entry, or by a failure that the
//     entry at which the listing stops calls for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "breaks/break_check.hpp"
#include "failure/failure.hpp"
#include "files/host_files_posix.hpp"
#include "files/opener.hpp"
#include "fuzz_tree.hpp"
#include "library_model.hpp"
#include "run/dialogue.hpp"
#include "run/run_flow.hpp"

namespace {

using drvlib::FailureCode;
using drvlib::fuzz::Bytes;
using drvlib::fuzz::Expectation;
using drvlib::fuzz::expectation;
using drvlib::fuzz::hostTrouble;
using drvlib::fuzz::listing;
using drvlib::fuzz::readWhole;
using drvlib::fuzz::removeBelow;
using drvlib::fuzz::workspace;
using drvlib::fuzz::Workspace;
using drvlib::fuzz::writeWhole;

constexpr std::string_view kLibraryFile = "LIB.LBR";
constexpr std::string_view kTargetDir = "R2XX";
constexpr std::array<std::string_view, 3> kListingFiles = {"OUT.LST", "OUT.DTA",
                                                           "OUT.DBG"};

[[noreturn]] void violation(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "\nproperty violated: %.*s: %.*s\n",
               static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// ---------------------------------------------------------------------------
// The checks.

std::string describeBytes(std::string_view name, const Bytes& got,
                          const Bytes& want) {
  std::size_t first = 0;
  while (first < got.size() && first < want.size() &&
         got[first] == want[first]) {
    ++first;
  }
  return std::string(name) + ": " + std::to_string(got.size()) +
         " bytes, expected " + std::to_string(want.size()) +
         ", first difference at offset " + std::to_string(first);
}

// Every line is printable bytes ended by CR LF; gives the lines, without
// their ends.
std::vector<std::string> listingLines(std::string_view name,
                                      const Bytes& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t b = text[i];
    if (b == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') {
        violation("listing line end", std::string(name) +
                                          ": CR without LF at offset " +
                                          std::to_string(i));
      }
      lines.push_back(line);
      line.clear();
      ++i;
    } else if (b < 0x20 || b > 0x7E) {
      violation("listing byte", std::string(name) + ": byte " +
                                    std::to_string(b) + " at offset " +
                                    std::to_string(i));
    } else {
      line += static_cast<char>(b);
    }
  }
  if (!line.empty()) {
    violation("listing line end", std::string(name) + ": last line unended");
  }
  return lines;
}

std::string codeName(std::optional<FailureCode> code) {
  if (!code) return "none";
  return std::to_string(static_cast<unsigned>(*code));
}

void checkRun(std::span<const std::uint8_t> lib,
              std::optional<drvlib::RunFailure> failure) {
  Workspace& w = workspace();
  const Expectation expected = expectation(lib);

  // The tree.
  const std::map<std::string, char> root = listing(w.rootFd);
  for (const auto& [name, kind] : root) {
    const bool known =
        (name == kLibraryFile && kind == 'f') ||
        (name == kTargetDir && kind == 'd') ||
        (kind == 'f' && std::find(kListingFiles.begin(), kListingFiles.end(),
                                  name) != kListingFiles.end());
    if (!known) violation("stray entry at the root", name);
  }
  for (const std::string_view name : kListingFiles) {
    if (root.count(std::string(name)) == 0) {
      violation("listing missing", name);
    }
  }
  if (root.count(std::string(kTargetDir)) == 0) {
    violation("target directory gone", kTargetDir);
  }
  if (readWhole(w.rootFd, std::string(kLibraryFile)) !=
      Bytes(lib.begin(), lib.end())) {
    violation("library changed", kLibraryFile);
  }
  struct stat sink {};
  if (::fstat(w.sinkFd, &sink) != 0) hostTrouble("fstat sink");
  if (sink.st_size != 0) {
    violation("written to the screen", std::to_string(sink.st_size) + " bytes");
  }

  // The run's end.
  std::optional<FailureCode> got;
  if (failure) got = failure->failureCode;
  if (got != expected.failure) {
    violation("run end", "failure code " + codeName(got) + ", expected " +
                             codeName(expected.failure));
  }

  // The listings: a count line, one line per completed entry and, after a
  // normal end, the empty line; one line per completed entry in the others.
  const auto lst = listingLines("OUT.LST", readWhole(w.rootFd, "OUT.LST"));
  const auto dta = listingLines("OUT.DTA", readWhole(w.rootFd, "OUT.DTA"));
  const auto dbg = listingLines("OUT.DBG", readWhole(w.rootFd, "OUT.DBG"));
  const auto completed = static_cast<std::size_t>(expected.completedEntries);
  const std::size_t lstWanted = 1 + completed + (failure ? 0 : 1);
  if (lst.size() != lstWanted) {
    violation("listing length", std::to_string(lst.size()) +
                                    " lines, expected " +
                                    std::to_string(lstWanted));
  }
  for (std::size_t i = 0; i < lst.size(); ++i) {
    const bool last = !failure && i + 1 == lst.size();
    if (lst[i].empty() != last) {
      violation("listing shape", "line " + std::to_string(i + 1));
    }
  }
  if (dta.size() != completed || dbg.size() != completed) {
    violation("comma or debug listing length",
              std::to_string(dta.size()) + " and " +
                  std::to_string(dbg.size()) + " lines, expected " +
                  std::to_string(completed));
  }
  for (std::size_t i = 0; i < dta.size(); ++i) {
    const std::string start = "\"" + std::to_string(i + 1) + "\",\"" +
                              std::string(kTargetDir) + "\",\"";
    if (dta[i].compare(0, start.size(), start) != 0) {
      violation("comma listing order", "line " + std::to_string(i + 1));
    }
  }

  // The extracted files.
  const int targetFd = ::openat(w.rootFd, std::string(kTargetDir).c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (targetFd < 0) hostTrouble("open target directory");
  const std::map<std::string, char> target = listing(targetFd);
  for (const auto& [name, kind] : target) {
    if (kind != 'f') violation("not a plain file in the target", name);
    const auto want = expected.files.find(name);
    if (want == expected.files.end()) {
      violation("file in the target that no entry writes", name);
    }
    const Bytes contents = readWhole(targetFd, name);
    if (contents != want->second) {
      violation("extracted file contents",
                describeBytes(name, contents, want->second));
    }
  }
  for (const auto& [name, contents] : expected.files) {
    if (target.count(name) == 0) violation("extracted file missing", name);
  }
  ::close(targetFd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  Workspace& w = workspace();
  const std::span<const std::uint8_t> lib(data, size);
  removeBelow(w.rootFd);
  if (::mkdirat(w.rootFd, std::string(kTargetDir).c_str(), 0755) != 0) {
    hostTrouble("mkdir target");
  }
  writeWhole(w.rootFd, kLibraryFile, lib);
  if (::ftruncate(w.sinkFd, 0) != 0) hostTrouble("ftruncate sink");

  drvlib::run::RunSettings settings;
  settings.targetDir = std::string(kTargetDir);
  settings.libraryName = std::string(kLibraryFile);
  settings.outputBase = "OUT";
  settings.listingName = "OUT.lst";
  settings.commaListingName = "OUT.dta";
  settings.debugListingName = "OUT.dbg";
  settings.wantDriverFiles = "Y";
  settings.wantCodeTails = "Y";
  settings.wantCommaListing = "Y";
  settings.wantDebugListing = "Y";

  drvlib::files::PosixHostFiles host;
  drvlib::files::FileSystem fileSystem(
      host, w.rootFd, drvlib::files::DeviceSinks{w.sinkFd, w.sinkFd});
  drvlib::run::RunFiles runFiles;
  std::optional<drvlib::RunFailure> failure;
  try {
    drvlib::run::processLibrary(settings, fileSystem, runFiles);
  } catch (const drvlib::RunFailure& caught) {
    failure = caught;
  } catch (const drvlib::BreakRun&) {
    violation("run end", "a break nobody asked for");
  }

  // Closed as the end of a run closes them.
  drvlib::run::closeRunFiles(
      runFiles, drvlib::run::Closing::kEveryFile,
      [](const drvlib::RunFailure& caught) {
        violation("closing",
                  "failure code " + std::to_string(static_cast<unsigned>(
                                        caught.failureCode)));
      });

  checkRun(lib, failure);
  return 0;
}
