#include "output/extraction.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.hpp"
#include "support/failure_of.hpp"
#include "support/library_builder.hpp"
#include "support/recording_host_files.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::output {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testkit::EntryFields;
using testkit::LibraryBuilder;
using testkit::RecordingHostFiles;

constexpr std::size_t kEntrySize = 80;
constexpr std::size_t kLibrarySize = 40000;

using WriteFile = void (*)(files::FileSystem&, files::OpenFile&,
                           files::OpenFile&, std::string_view, std::string_view,
                           const library::EntryVisit&, BodyBuffer&);

// The two kinds of file and the steps their failures name.
struct OutputKind {
  const char* label;
  WriteFile write;
  const char* extension;
  bool withHeader;
  Step open;
  Step position;
  Step length;
  Step read;
};

const OutputKind kDriver{"driver",
                         writeDriverFile,
                         ".DVR",
                         true,
                         Step::kOpenDriverFile,
                         Step::kPositionDriverBody,
                         Step::kDriverBodyLength,
                         Step::kReadDriverBody};
const OutputKind kCodeTail{"code tail",
                           writeCodeTailFile,
                           ".COD",
                           false,
                           Step::kOpenCodeTail,
                           Step::kPositionCodeTailBody,
                           Step::kCodeTailBodyLength,
                           Step::kReadCodeTailBody};

// Library bytes outside the header and directory depend on their offset and
// do not repeat every 256 bytes, so a body taken from the wrong place shows.
std::uint8_t fillerByte(std::size_t offset) {
  return static_cast<std::uint8_t>((offset * 131U + (offset >> 8) + 7U) &
                                   0xFFU);
}

// An entry whose header bytes are told apart from the body and from each
// other; both texts hold NULs, 0x15, 0x7F and bytes above 0x7E, which must
// reach the driver file as stored. `salt` changes a byte of each text.
EntryFields makeEntry(std::uint16_t rawLength, std::int32_t bodyOffset,
                      std::uint8_t salt = 0) {
  std::string shortText("Ep\0s\x15n\xFE\x7E\x7F\x80 FX\0\0\xFF", 16);
  const std::string_view oddBytes("\0\x15\x9B\x1B\xFF\r\n", 7);
  std::string longText = "Epson FX-80 draft";
  while (longText.size() < 40) {
    longText.push_back(oddBytes[longText.size() % oddBytes.size()]);
  }
  shortText[2] = static_cast<char>(shortText[2] ^ salt);
  longText[5] = static_cast<char>(longText[5] ^ salt);
  return {.name = "DRV NAME",
          .bodyOffset = bodyOffset,
          .reserved = 0xA5A5A5A5,
          .driverLength = rawLength,
          .carried = std::string("\0\xFF\x15\x80\x7F\x01", 6),
          .shortText = shortText,
          .longText = longText};
}

Bytes toBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// The entry's bytes 16..79, as a library holds them.
Bytes headerOf(const EntryFields& entry) {
  const Bytes image = toBytes(LibraryBuilder().entry(entry).bytes());
  return Bytes(image.begin() + 4 + 16, image.begin() + 4 + kEntrySize);
}

// A library of `size` bytes (or just its directory, when that is longer):
// word 0, the entry count, the entries from offset 4, filler after them.
Bytes libraryImage(const std::vector<EntryFields>& entries, std::size_t size) {
  LibraryBuilder builder;
  builder.headerWord0(0x424C);
  for (const EntryFields& entry : entries) builder.entry(entry);
  std::string filler;
  for (std::size_t i = builder.directoryEnd(); i < size; ++i) {
    filler.push_back(static_cast<char>(fillerByte(i)));
  }
  builder.body(filler);
  return toBytes(builder.bytes());
}

// The library bytes from `offset`, `length` of them or up to the end.
Bytes bodyOf(const Bytes& image, std::int64_t offset, std::int64_t length) {
  const auto size = static_cast<std::int64_t>(image.size());
  const std::int64_t begin = std::min(offset, size);
  const std::int64_t end = std::min(offset + length, size);
  return Bytes(image.begin() + begin, image.begin() + end);
}

Bytes concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::string asText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

::testing::AssertionResult sameBytes(const Bytes& actual,
                                     const Bytes& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(),
                                    expected.begin(), expected.end());
  return ::testing::AssertionFailure()
         << actual.size() << " bytes where " << expected.size()
         << " were expected; first difference at offset "
         << (a - actual.begin());
}

// What a call ended with: no message when it completed.
struct Outcome {
  std::string message;
  Step step = Step::kNone;
};

template <typename Action>
Outcome outcomeOf(Action&& action) {
  if (const auto failure = testkit::failureOf(std::forward<Action>(action))) {
    return {std::string(messageText(failure->failureCode)), failure->step};
  }
  return {};
}

int stepNumber(Step step) { return static_cast<int>(step); }

class ExtractionTest : public testkit::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The target directory exists in lower case while every test names it
    // "R200": the name is found case-insensitively, never created.
    fs::create_directory(dir() / "r200");
  }

  files::FileSystem fileSystem(files::HostFiles& host) {
    return files::FileSystem(host, rootFd(), files::DeviceSinks{});
  }
  void put(const std::string& path, const Bytes& bytes) {
    TempDirTest::put(path, asText(bytes));
  }
  Bytes get(const std::string& path) { return toBytes(TempDirTest::get(path)); }
  // Every directory and file below the temporary directory, with contents.
  std::map<std::string, std::string> treeWithContents() {
    std::map<std::string, std::string> out;
    for (const std::string& name : tree()) {
      out[name] = name.back() == '/' ? "" : TempDirTest::get(name);
    }
    return out;
  }
  void emptyTargetDir() {
    for (const auto& item : fs::directory_iterator(dir() / "r200")) {
      fs::remove_all(item.path());
    }
  }
  files::OpenFile openLibrary(files::FileSystem& files, const Bytes& image) {
    put("DRIVERS.LBR", image);
    return library::openLibrary(files, "DRIVERS.LBR");
  }

  files::PosixHostFiles host_;
};

TEST_F(ExtractionTest, FilesFollowTheEntrysLengthAndOffset) {
  enum class Stage { kNone, kPosition, kLength, kRead };
  struct Case {
    const char* label;
    std::uint16_t rawLength;
    std::int32_t bodyOffset;
    bool pastDirectory;  // read an entry beyond the end of the file
    const char* message;
    Stage stage;
  };
  constexpr auto kEnd = static_cast<std::int32_t>(kLibrarySize);
  const Case cases[] = {
      {"header only", 64, 84, false, "", Stage::kNone},
      {"one body byte", 65, 1000, false, "", Stage::kNone},
      {"largest driver", 32767, 84, false, "", Stage::kNone},
      {"body runs past the end", 1064, kEnd - 100, false, "", Stage::kNone},
      {"body starts at the end", 1064, kEnd, false, "", Stage::kNone},
      {"body starts past the end", 1064, 1000000, false, "", Stage::kNone},
      {"offset -1", 200, -1, false, "Bad record number", Stage::kPosition},
      {"lowest offset", 200, INT32_MIN, false, "Bad record number",
       Stage::kPosition},
      {"offset checked before length", 0x8000, -1, false, "Bad record number",
       Stage::kPosition},
      {"length 63", 63, 84, false, "Illegal function call", Stage::kRead},
      {"length -1", 0xFFFF, 84, false, "Illegal function call", Stage::kRead},
      {"all-zero entry", 0, 0, true, "Illegal function call", Stage::kRead},
      {"raw 0x8000", 0x8000, 84, false, "Overflow", Stage::kLength},
      {"raw 0x803F", 0x803F, 84, false, "Overflow", Stage::kLength},
      {"raw 0x8040", 0x8040, 84, false, "Illegal function call", Stage::kRead},
  };
  files::FileSystem files = fileSystem(host_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    emptyTargetDir();
    const EntryFields stored = makeEntry(c.rawLength, c.bodyOffset);
    const Bytes image = libraryImage({stored}, kLibrarySize);
    const Bytes header = c.pastDirectory ? Bytes(64, 0) : headerOf(stored);
    files::OpenFile library = openLibrary(files, image);
    library::EntryVisit visit;
    library::readEntry(library, c.pastDirectory ? 1000 : 1, visit);

    const bool fails = c.stage != Stage::kNone;
    const Bytes body =
        fails ? Bytes{}
              : bodyOf(image, c.bodyOffset,
                       static_cast<std::int16_t>(c.rawLength) - 64);
    for (const OutputKind* kind : {&kDriver, &kCodeTail}) {
      SCOPED_TRACE(kind->label);
      files::OpenFile file;
      BodyBuffer buffer;
      const Outcome outcome = outcomeOf([&] {
        kind->write(files, library, file, "R200", "ROW     ", visit, buffer);
      });
      EXPECT_EQ(outcome.message, c.message);
      const Step expectedStep = c.stage == Stage::kPosition ? kind->position
                                : c.stage == Stage::kLength ? kind->length
                                : c.stage == Stage::kRead   ? kind->read
                                                            : Step::kNone;
      EXPECT_EQ(stepNumber(outcome.step), stepNumber(expectedStep));
      // A failed file stays in its slot for the end of the run to close.
      EXPECT_EQ(file.isOpen(), fails);
      if (!fails) {
        EXPECT_EQ(library.position(), visit.entryPosition);
      }
      file = files::OpenFile();

      const Bytes expected = kind->withHeader ? concat(header, body) : body;
      EXPECT_TRUE(
          sameBytes(get(std::string("r200/ROW") + kind->extension), expected));
    }
  }
}

TEST_F(ExtractionTest, DriverFileIsClosedBeforeTheCodeTailIsOpened) {
  constexpr std::int32_t kOffset = 3000;
  const EntryFields entry = makeEntry(200, kOffset);
  const Bytes image = libraryImage({entry}, kLibrarySize);
  RecordingHostFiles host;
  files::FileSystem files = fileSystem(host);
  files::OpenFile library = openLibrary(files, image);
  library::EntryVisit visit;
  library::readEntry(library, 1, visit);
  files::OpenFile file;
  BodyBuffer body;
  writeDriverFile(files, library, file, "R200", "ABC     ", visit, body);
  EXPECT_FALSE(file.isOpen());
  writeCodeTailFile(files, library, file, "R200", "ABC     ", visit, body);
  EXPECT_FALSE(file.isOpen());

  const auto& events = host.events;
  auto first = [&](const std::string& name) {
    return std::find_if(events.begin(), events.end(),
                        [&](const auto& e) { return e.name == name; });
  };
  auto last = [&](const std::string& name) {
    return std::find_if(events.rbegin(), events.rend(),
                        [&](const auto& e) { return e.name == name; })
        .base();
  };
  const auto dvrBegin = first("ABC.DVR");
  const auto dvrEnd = last("ABC.DVR");
  const auto codBegin = first("ABC.COD");
  const auto codEnd = last("ABC.COD");
  ASSERT_NE(dvrBegin, events.end());
  ASSERT_NE(codBegin, events.end());
  EXPECT_EQ((dvrEnd - 1)->what, "close");
  EXPECT_EQ((codEnd - 1)->what, "close");
  ASSERT_LE(dvrEnd, codBegin) << "the code tail is touched before the "
                                 "driver file is done";
  EXPECT_EQ(std::count(codBegin->openNames.begin(), codBegin->openNames.end(),
                       "ABC.DVR"),
            0);

  // Each file in one write, the header and the body together; the body read
  // from the library once for both files, in one read of a block.
  using Transfers = std::vector<std::pair<std::int64_t, std::size_t>>;
  auto transfers = [](auto begin, auto end, const std::string& what,
                      const std::string& name) {
    Transfers out;
    for (auto it = begin; it != end; ++it) {
      if (it->what == what && it->name == name) {
        out.emplace_back(it->offset, it->size);
      }
    }
    return out;
  };
  EXPECT_EQ(transfers(dvrBegin, dvrEnd, "write", "ABC.DVR"),
            (Transfers{{0, 200}}));
  EXPECT_EQ(transfers(codBegin, codEnd, "write", "ABC.COD"),
            (Transfers{{0, 136}}));
  EXPECT_EQ(transfers(dvrBegin, dvrEnd, "read", "DRIVERS.LBR"),
            (Transfers{{kOffset, files::kCountedReadBlock}}));
  EXPECT_EQ(transfers(codBegin, codEnd, "read", "DRIVERS.LBR"), Transfers{});
  // New files are empty already: nothing to cut (an older, longer file is
  // cut, as the same-name test shows).
  for (const std::string name : {"ABC.DVR", "ABC.COD"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [&](auto& e) {
                              return e.name == name && e.what == "truncate";
                            }),
              0);
  }

  const Bytes bodyBytes = bodyOf(image, kOffset, 136);
  EXPECT_TRUE(
      sameBytes(get("r200/ABC.DVR"), concat(headerOf(entry), bodyBytes)));
  EXPECT_TRUE(sameBytes(get("r200/ABC.COD"), bodyBytes));
}

TEST_F(ExtractionTest, FilesOfTheSameNameAreReplacedExactly) {
  // Files from an earlier run, longer than anything written now; the code
  // tail in lower case, so it is found and used under its own name.
  put("r200/ABC.DVR", Bytes(5000, 0xEE));
  put("r200/abc.cod", Bytes(5000, 0xEE));
  const EntryFields entries[] = {makeEntry(3000, 1000, 0x01),
                                 makeEntry(100, 9000, 0x02)};
  const Bytes image =
      libraryImage({std::begin(entries), std::end(entries)}, kLibrarySize);
  files::FileSystem files = fileSystem(host_);
  files::OpenFile library = openLibrary(files, image);
  BodyBuffer body;
  const std::int32_t offsets[] = {1000, 9000};
  const std::int64_t bodyLengths[] = {2936, 36};
  for (std::int32_t n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const auto k = static_cast<std::size_t>(n - 1);
    library::EntryVisit visit;
    library::readEntry(library, n, visit);
    files::OpenFile file;
    writeDriverFile(files, library, file, "R200", "ABC     ", visit, body);
    writeCodeTailFile(files, library, file, "R200", "ABC     ", visit, body);
    const Bytes bodyBytes = bodyOf(image, offsets[k], bodyLengths[k]);
    EXPECT_TRUE(sameBytes(get("r200/ABC.DVR"),
                          concat(headerOf(entries[k]), bodyBytes)));
    EXPECT_TRUE(sameBytes(get("r200/abc.cod"), bodyBytes));
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir() / "r200")) {
      names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ABC.DVR", "abc.cod"}));
  }
}

TEST_F(ExtractionTest, NamesLandInTheTargetDirectoryOrAreRefused) {
  struct Case {
    std::string targetDir;
    std::string cleanName;
    std::string message;  // for both files
    std::string dvr;      // the host names written in r200; none when empty
    std::string cod;
  };
  std::vector<Case> cases = {
      {"R200", "A B     ", "", "A B.DVR", "A B.COD"},
      {"R200", "ABC     ", "", "ABC.DVR", "ABC.COD"},
      {"R200", "ABCDEFGH", "", "ABCDEFGH.DVR", "ABCDEFGH.COD"},
      {"R200", "abc d   ", "", "ABC D.DVR", "ABC D.COD"},
      {"R200", "  AB    ", "", "  AB.DVR", "  AB.COD"},
      // Blanks alone: the name part vanishes and the host file is a dot
      // file in the target directory.
      {"R200", "        ", "", ".DVR", ".COD"},
      {"r200", "ABC     ", "", "ABC.DVR", "ABC.COD"},
      {"\\R200", "ABC     ", "", "ABC.DVR", "ABC.COD"},
      {"C:\\R200", "ABC     ", "", "ABC.DVR", "ABC.COD"},
      // Devices: NUL swallows the bytes, in a directory that exists; binary
      // access to the console is refused.
      {"R200", "NUL     ", "", "", ""},
      {"R300", "NUL     ", "Path not found", "", ""},
      {"R200", "CON     ", "Bad file mode", "", ""},
      {"R200", "con     ", "Bad file mode", "", ""},
      {"R200", "AUX     ", "Device unavailable", "", ""},
      // Names that would reach another directory.
      {"R200", "..\\EVIL ", "Bad file name", "", ""},
      {"R200", "../EVIL ", "Bad file name", "", ""},
      {"R200", "..      ", "Bad file name", "", ""},
      {"R200", ".       ", "Bad file name", "", ""},
      {"R200", "\\EVIL   ", "Bad file name", "", ""},
      {"R200", "/EVIL   ", "Bad file name", "", ""},
      {"R200", "C:EVIL  ", "Bad file name", "", ""},
      {"R200", "C:\\EVIL ", "Bad file name", "", ""},
      {"R200", "A\\B     ", "Bad file name", "", ""},
      {"R200", "A/B     ", "Bad file name", "", ""},
      {"..\\R200", "ABC     ", "Bad file name", "", ""},
      {"R2|0", "ABC     ", "Bad file name", "", ""},
      // The target directory is never created.
      {"R300", "ABC     ", "Path not found", "", ""},
      {"R200\\SUB", "ABC     ", "Path not found", "", ""},
  };
  for (const char c : std::string_view("\"|*+,./:;<=>?[\\]")) {
    cases.push_back(
        {"R200", std::string("A") + c + "B     ", "Bad file name", "", ""});
  }

  const EntryFields entry = makeEntry(100, 84);
  const Bytes image = libraryImage({entry}, 300);
  const Bytes body = bodyOf(image, 84, 36);
  files::FileSystem files = fileSystem(host_);
  files::OpenFile library = openLibrary(files, image);
  library::EntryVisit visit;
  library::readEntry(library, 1, visit);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.targetDir + " + [" + c.cleanName + "]");
    emptyTargetDir();
    std::map<std::string, std::string> expected = treeWithContents();
    if (!c.dvr.empty()) {
      expected["r200/" + c.dvr] = asText(concat(headerOf(entry), body));
      expected["r200/" + c.cod] = asText(body);
    }
    BodyBuffer buffer;
    for (const OutputKind* kind : {&kDriver, &kCodeTail}) {
      SCOPED_TRACE(kind->label);
      files::OpenFile file;
      const Outcome outcome = outcomeOf([&] {
        kind->write(files, library, file, c.targetDir, c.cleanName, visit,
                    buffer);
      });
      EXPECT_EQ(outcome.message, c.message);
      EXPECT_EQ(stepNumber(outcome.step),
                stepNumber(c.message.empty() ? Step::kNone : kind->open));
      EXPECT_FALSE(file.isOpen());
    }
    EXPECT_EQ(treeWithContents(), expected);
  }
}

TEST_F(ExtractionTest, DiskFullKeepsWhatFitted) {
  struct Case {
    rlim_t limit;
    const OutputKind* kind;
    Step step;
  };
  const Case cases[] = {
      {1000, &kDriver, Step::kWriteDriverBody},  // the body cut short
      {64, &kDriver, Step::kWriteDriverBody},    // no byte of the body fits
      {30, &kDriver, Step::kWriteDriverHeader},  // inside the long text
      {1000, &kCodeTail, Step::kWriteCodeTailBody},
  };
  const EntryFields entry = makeEntry(32767, 84);
  const Bytes image = libraryImage({entry}, kLibrarySize);
  const Bytes body = bodyOf(image, 84, 32703);
  files::FileSystem files = fileSystem(host_);
  files::OpenFile library = openLibrary(files, image);
  library::EntryVisit visit;
  library::readEntry(library, 1, visit);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind->label) + " limited to " +
                 std::to_string(c.limit));
    emptyTargetDir();
    // The child alone runs under the file-size limit and sends back the
    // failure code, its step and whether the slot still holds the file.
    const testkit::ChildOutcome child = testkit::runInChild([&](int report) {
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      ::getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = c.limit;
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      int result[3] = {0, 0, 0};
      files::OpenFile file;
      BodyBuffer buffer;
      if (const auto failure = testkit::failureOf([&] {
            c.kind->write(files, library, file, "R200", "BIG     ", visit,
                          buffer);
          })) {
        result[0] = static_cast<int>(failure->failureCode);
        result[1] = static_cast<int>(failure->step);
      }
      result[2] = file.isOpen() ? 1 : 0;
      const bool sent = ::write(report, result, sizeof result) ==
                        static_cast<ssize_t>(sizeof result);
      return sent ? 0 : 3;
    });
    ASSERT_EQ(child.status, 0);
    int result[3] = {-1, -1, -1};
    ASSERT_EQ(child.report.size(), sizeof result);
    std::memcpy(result, child.report.data(), sizeof result);
    EXPECT_EQ(result[0], static_cast<int>(FailureCode::kDiskFull));
    EXPECT_EQ(result[1], stepNumber(c.step));
    EXPECT_EQ(result[2], 0) << "the file is closed at once";
    Bytes complete = c.kind->withHeader ? concat(headerOf(entry), body) : body;
    complete.resize(static_cast<std::size_t>(c.limit));
    EXPECT_TRUE(
        sameBytes(get(std::string("r200/BIG") + c.kind->extension), complete));
  }
}

TEST_F(ExtractionTest, AFileSizeLimitAtAnyByteGivesWhatSeparateWritesGave) {
  // Each file goes out in one write; under a file-size limit at every byte
  // of the header and the first bytes of the body, the bytes that land and
  // the failure (code, step, host error) are those of one write per header
  // field and one for the body, made here through the same open file.
  const EntryFields entry = makeEntry(64 + 40, 84);
  const Bytes image = libraryImage({entry}, kLibrarySize);
  const Bytes body = bodyOf(image, 84, 40);
  files::FileSystem files = fileSystem(host_);
  files::OpenFile library = openLibrary(files, image);
  library::EntryVisit visit;
  library::readEntry(library, 1, visit);
  for (const OutputKind* kind : {&kDriver, &kCodeTail}) {
    const Step bodyStep =
        kind->withHeader ? Step::kWriteDriverBody : Step::kWriteCodeTailBody;
    const rlim_t last = kind->withHeader ? 64 + 12 : 12;
    for (rlim_t limit = 0; limit <= last; ++limit) {
      SCOPED_TRACE(std::string(kind->label) + " limited to " +
                   std::to_string(limit));
      emptyTargetDir();
      const testkit::ChildOutcome child = testkit::runInChild([&](int report) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit bound{};
        ::getrlimit(RLIMIT_FSIZE, &bound);
        bound.rlim_cur = limit;
        if (::setrlimit(RLIMIT_FSIZE, &bound) != 0) return 2;
        int result[6] = {0, 0, 0, 0, 0, 0};
        files::OpenFile file;
        BodyBuffer buffer;
        try {
          kind->write(files, library, file, "R200", "ONE     ", visit, buffer);
        } catch (const RunFailure& failure) {
          result[0] = static_cast<int>(failure.failureCode);
          result[1] = static_cast<int>(failure.step);
          result[2] = failure.hostError;
        }
        files::OpenFile separate = files::openBinary(
            files, std::string("R200\\SEPARATE") + kind->extension,
            Step::kOpenDriverFile);
        try {
          if (kind->withHeader) {
            const auto header = visit.entry.driverHeader();
            const std::size_t bounds[] = {0, 2, 6, 8, 24, 64};
            for (std::size_t i = 0; i + 1 < std::size(bounds); ++i) {
              separate.write(
                  header.subspan(bounds[i], bounds[i + 1] - bounds[i]),
                  Step::kWriteDriverHeader);
            }
          }
          separate.write(body, bodyStep);
        } catch (const RunFailure& failure) {
          result[3] = static_cast<int>(failure.failureCode);
          result[4] = static_cast<int>(failure.step);
          result[5] = failure.hostError;
        }
        const bool sent = ::write(report, result, sizeof result) ==
                          static_cast<ssize_t>(sizeof result);
        return sent ? 0 : 3;
      });
      ASSERT_EQ(child.status, 0);
      int result[6] = {-1, -1, -1, -1, -1, -1};
      ASSERT_EQ(child.report.size(), sizeof result);
      std::memcpy(result, child.report.data(), sizeof result);
      EXPECT_EQ(result[0], result[3]) << "failure code";
      EXPECT_EQ(result[1], result[4]) << "step";
      EXPECT_EQ(result[2], result[5]) << "host error";
      EXPECT_EQ(result[0], static_cast<int>(FailureCode::kDiskFull));
      const std::string extension = kind->extension;
      EXPECT_TRUE(sameBytes(get("r200/ONE" + extension),
                            get("r200/SEPARATE" + extension)));
      EXPECT_EQ(get("r200/ONE" + extension).size(), limit);
    }
  }
}

TEST_F(ExtractionTest, EachFileTakesItsOwnBodyWhateverCameBefore) {
  // A large body, a small one, one cut off by the end of the library, and a
  // large one again, each read once for both files of its entry: no file
  // takes more or less than its own body.
  struct Body {
    std::uint16_t rawLength;
    std::int32_t offset;
  };
  constexpr auto kEnd = static_cast<std::int32_t>(kLibrarySize);
  const Body bodies[] = {
      {32767, 400}, {65, 200}, {32767, kEnd - 50}, {32767, 5000}};
  std::vector<EntryFields> entries;
  for (const Body& b : bodies) {
    entries.push_back(makeEntry(b.rawLength, b.offset,
                                static_cast<std::uint8_t>(entries.size())));
  }
  const Bytes image = libraryImage(entries, kLibrarySize);
  files::FileSystem files = fileSystem(host_);
  files::OpenFile library = openLibrary(files, image);
  BodyBuffer buffer;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    SCOPED_TRACE(k + 1);
    library::EntryVisit visit;
    library::readEntry(library, static_cast<std::int32_t>(k + 1), visit);
    files::OpenFile file;
    writeDriverFile(files, library, file, "R200", "REUSE   ", visit, buffer);
    writeCodeTailFile(files, library, file, "R200", "REUSE   ", visit, buffer);
    const Bytes body =
        bodyOf(image, bodies[k].offset, bodies[k].rawLength - 64);
    EXPECT_TRUE(
        sameBytes(get("r200/REUSE.DVR"), concat(headerOf(entries[k]), body)));
    EXPECT_TRUE(sameBytes(get("r200/REUSE.COD"), body));
  }
}

}  // namespace
}  // namespace drvlib::output
