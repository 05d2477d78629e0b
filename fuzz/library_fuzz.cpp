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
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "failure/break_check.hpp"
#include "failure/failure.hpp"
#include "files/host_files.hpp"
#include "files/opener.hpp"
#include "library/library.hpp"
#include "run/dialogue.hpp"
#include "run/run_flow.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using drvlib::FailureCode;
using drvlib::Step;

constexpr std::string_view kLibraryFile = "LIB.LBR";
constexpr std::string_view kTargetDir = "R2XX";
constexpr std::array<std::string_view, 3> kListingFiles = {"OUT.LST", "OUT.DTA",
                                                           "OUT.DBG"};
constexpr std::size_t kEntrySize = 80;
// A driver file starts with entry bytes 16..79, the driver's own header.
constexpr std::size_t kDriverHeaderOffset = 16;
constexpr std::size_t kDriverHeaderSize = 64;

[[noreturn]] void violation(std::string_view what, std::string_view detail) {
  std::fprintf(stderr, "\nproperty violated: %.*s: %.*s\n",
               static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

[[noreturn]] void hostTrouble(const char* what) {
  std::fprintf(stderr, "\nfuzz harness: %s: %s\n", what, std::strerror(errno));
  std::abort();
}

// ---------------------------------------------------------------------------
// The temporary tree.

struct Workspace {
  std::string path;
  int rootFd = -1;
  int sinkFd = -1;  // stands for the screen and standard output
};

void removeBelow(int dirFd) {
  const int copy = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) hostTrouble("open for emptying");
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) hostTrouble("fdopendir");
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 &&
        std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    struct stat info {};
    if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      hostTrouble("fstatat");
    }
    if (S_ISDIR(info.st_mode)) {
      const int sub =
          ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub < 0) hostTrouble("open subdirectory");
      removeBelow(sub);
      ::close(sub);
      if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) {
        hostTrouble("rmdir");
      }
    } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
      hostTrouble("unlink");
    }
  }
}

Workspace& workspace() {
  static Workspace* const made = [] {
    auto* w = new Workspace;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr ? tmp : "/tmp") + "/drvlib-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) hostTrouble("mkdtemp");
    w->path = pattern;
    w->rootFd = ::open(w->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (w->rootFd < 0) hostTrouble("open workspace");
    w->sinkFd = ::memfd_create("drvlib-fuzz-screen", MFD_CLOEXEC);
    if (w->sinkFd < 0) hostTrouble("memfd_create");
    std::atexit([] {
      Workspace& last = workspace();
      removeBelow(last.rootFd);
      ::close(last.rootFd);
      ::rmdir(last.path.c_str());
    });
    return w;
  }();
  return *made;
}

void writeWhole(int dirFd, std::string_view name,
                std::span<const std::uint8_t> bytes) {
  const std::string path(name);
  const int fd = ::openat(dirFd, path.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) hostTrouble("create library");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) hostTrouble("write library");
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

Bytes readWhole(int dirFd, const std::string& name) {
  const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) hostTrouble("open for reading");
  Bytes bytes;
  std::array<std::uint8_t, 65536> chunk{};
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0) hostTrouble("read");
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  }
  ::close(fd);
  return bytes;
}

// Names and kinds of what a directory holds ('d' directory, 'f' regular
// file, '?' anything else).
std::map<std::string, char> listing(int dirFd) {
  std::map<std::string, char> found;
  const int copy = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) hostTrouble("open for walking");
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) hostTrouble("fdopendir");
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 ||
        std::strcmp(entry->d_name, "..") == 0) {
      continue;
    }
    struct stat info {};
    if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      hostTrouble("fstatat");
    }
    found[entry->d_name] = S_ISDIR(info.st_mode)   ? 'd'
                           : S_ISREG(info.st_mode) ? 'f'
                                                   : '?';
  }
  ::closedir(dir);
  return found;
}

// ---------------------------------------------------------------------------
// What the library's bytes call for, worked out independently of drvlib.

// Bytes past the end of the library read as zero.
std::array<std::uint8_t, kEntrySize> entryBytes(
    std::span<const std::uint8_t> lib, std::int32_t entryNumber) {
  std::array<std::uint8_t, kEntrySize> entry{};
  const std::size_t start =
      4 + static_cast<std::size_t>(entryNumber - 1) * kEntrySize;
  for (std::size_t k = 0; k < kEntrySize; ++k) {
    if (start + k < lib.size()) entry[k] = lib[start + k];
  }
  return entry;
}

enum class NameKind {
  kFile,     // lands in R2XX under `hostBase`
  kNull,     // NUL: written to nothing, no file
  kRefused,  // the run ends when the driver file is opened
};

struct EntryName {
  NameKind kind = NameKind::kFile;
  std::string hostBase;  // upper case, trailing blanks dropped
  FailureCode refusal = FailureCode::kBadFileName;
};

EntryName entryName(const std::array<std::uint8_t, kEntrySize>& entry) {
  std::string clean;
  for (std::size_t k = 0; k < 8; ++k) {
    const std::uint8_t b = entry[k];
    clean += (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : ' ';
  }
  EntryName result;
  if (clean.find_first_of("\"|*+,./:;<=>?[\\]") != std::string::npos) {
    result.kind = NameKind::kRefused;
    result.refusal = FailureCode::kBadFileName;
    return result;
  }
  for (char& c : clean) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  while (!clean.empty() && clean.back() == ' ') clean.pop_back();
  result.hostBase = clean;
  if (clean == "NUL") {
    result.kind = NameKind::kNull;
  } else if (clean == "CON") {
    result.kind = NameKind::kRefused;
    result.refusal = FailureCode::kBadFileMode;
  } else if (clean == "AUX" || clean == "PRN" || clean == "COM1" ||
             clean == "COM2" || clean == "COM3" || clean == "COM4" ||
             clean == "LPT1" || clean == "LPT2" || clean == "LPT3") {
    result.kind = NameKind::kRefused;
    result.refusal = FailureCode::kDeviceUnavailable;
  }
  return result;
}

// The contents one entry leaves in its files, and where it stops the run.
struct EntryOutcome {
  std::optional<FailureCode> failure;
  bool touchesFiles = false;  // its driver file was opened (on disk or NUL)
  Bytes driverFile;           // as far as it gets
  Bytes codeTail;             // only when the entry completes
};

EntryOutcome entryOutcome(std::span<const std::uint8_t> lib,
                          const std::array<std::uint8_t, kEntrySize>& entry,
                          const EntryName& name) {
  EntryOutcome outcome;
  const std::int32_t bodyOffset = drvlib::library::readLe32(entry.data() + 8);
  const std::int16_t driverLength =
      drvlib::library::readLe16(entry.data() + 16);
  if (bodyOffset == INT32_MAX) {
    outcome.failure = FailureCode::kOverflow;  // bodyOffset + 1
    return outcome;
  }
  if (name.kind == NameKind::kRefused) {
    outcome.failure = name.refusal;
    return outcome;
  }
  outcome.touchesFiles = true;
  outcome.driverFile.assign(
      entry.begin() + kDriverHeaderOffset,
      entry.begin() + kDriverHeaderOffset + kDriverHeaderSize);
  if (bodyOffset < 0) {
    outcome.failure = FailureCode::kBadRecordNumber;
  } else if (driverLength <= -32705) {
    outcome.failure = FailureCode::kOverflow;  // driverLength - 64
  } else if (driverLength < static_cast<std::int16_t>(kDriverHeaderSize)) {
    outcome.failure = FailureCode::kIllegalFunctionCall;
  }
  if (outcome.failure) return outcome;
  const auto start = static_cast<std::size_t>(bodyOffset);
  const std::size_t length =
      static_cast<std::size_t>(driverLength) - kDriverHeaderSize;
  if (start < lib.size()) {
    const std::size_t end = std::min(lib.size(), start + length);
    outcome.codeTail.assign(lib.begin() + static_cast<std::ptrdiff_t>(start),
                            lib.begin() + static_cast<std::ptrdiff_t>(end));
  }
  outcome.driverFile.insert(outcome.driverFile.end(), outcome.codeTail.begin(),
                            outcome.codeTail.end());
  return outcome;
}

struct Expectation {
  std::int32_t completedEntries = 0;
  std::optional<FailureCode> failure;
  // File name in R2XX -> contents, last writer wins.
  std::map<std::string, Bytes> files;
};

Expectation expectation(std::span<const std::uint8_t> lib) {
  std::array<std::uint8_t, 4> header{};
  for (std::size_t k = 0; k < header.size() && k < lib.size(); ++k) {
    header[k] = lib[k];
  }
  const std::int16_t entryCount = drvlib::library::readLe16(header.data() + 2);
  Expectation expected;
  for (std::int32_t n = 1; n <= entryCount; ++n) {
    const auto entry = entryBytes(lib, n);
    const EntryName name = entryName(entry);
    EntryOutcome outcome = entryOutcome(lib, entry, name);
    if (name.kind == NameKind::kFile && outcome.touchesFiles) {
      expected.files[name.hostBase + ".DVR"] = std::move(outcome.driverFile);
      if (!outcome.failure) {
        expected.files[name.hostBase + ".COD"] = std::move(outcome.codeTail);
      }
    }
    if (outcome.failure) {
      expected.failure = outcome.failure;
      return expected;
    }
    expected.completedEntries = n;
  }
  return expected;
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
