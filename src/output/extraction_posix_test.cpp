/*
 * Runs the driver and code tail writers against built library images and compares the files,
 * messages, steps and host calls with what the entry asks for. A test builds an image, opens it,
 * reads an entry into a visit and hands library, visit, file slot and body buffer to the writers.
 * The buffer can carry the body from the driver file to the code tail, so tests that share it
 * write the driver file first. Between them the tests cover lengths and offsets, the order of host
 * calls, older files, odd or forbidden names, and one buffer used over several entries.
 */
#include "output/extraction.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/extraction_fixture.hpp"
#include "support/failure_of.hpp"
#include "support/library_builder.hpp"
#include "support/recording_host_files.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::output {
namespace {

namespace fs = std::filesystem;
using testkit::EntryFields;
using testkit::LibraryBuilder;
using testkit::RecordingHostFiles;
using testkit::extraction::asText;
using testkit::extraction::bodyOf;
using testkit::extraction::Bytes;
using testkit::extraction::concat;
using testkit::extraction::ExtractionTest;
using testkit::extraction::headerOf;
using testkit::extraction::kCodeTail;
using testkit::extraction::kDriver;
using testkit::extraction::kLibrarySize;
using testkit::extraction::libraryImage;
using testkit::extraction::makeEntry;
using testkit::extraction::Outcome;
using testkit::extraction::outcomeOf;
using testkit::extraction::OutputKind;
using testkit::extraction::sameBytes;
using testkit::extraction::stepNumber;
using testkit::extraction::writeCodeTailFileInto;
using testkit::extraction::writeDriverFileInto;

// Each case names the stage at which a bad entry must fail, or none. Both writers must stop at the
// same stage with the same message, though each reports its own step for it.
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
  // The body length is the signed 16-bit length less 64 and must itself fit 16 bits. Raw 0x803F is
  // -32705 and gives -32769, an overflow; raw 0x8040 is -32704 and gives -32768, which fits and is
  // refused only at the read, as a negative count. Length 63 gives -1 and ends the same way.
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
    // Entry 1000 lies beyond the end of the image and its fields read as zeros: offset 0 passes,
    // and length 0 gives a body of -64 bytes.
    library::readEntry(library, c.pastDirectory ? 1000 : 1, visit);

    const bool fails = c.stage != Stage::kNone;
    // A failing case expects no body at all, which also keeps negative lengths away from bodyOf.
    const Bytes body =
        fails ? Bytes{}
              : bodyOf(image, c.bodyOffset,
                       static_cast<std::int16_t>(c.rawLength) - 64);
    for (const OutputKind* kind : {&kDriver, &kCodeTail}) {
      SCOPED_TRACE(kind->label);
      files::OpenFile file;
      // A fresh buffer for each kind holds no body from the driver file, so the code tail has to
      // meet the entry's offset and length by itself.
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
      // After a success the library stands at the entry's position again, not where the body read
      // left it; after a failure the position is not checked.
      if (!fails) {
        EXPECT_EQ(library.position(), visit.entryPosition);
      }
      // Assigning an empty OpenFile lets go of a failed file before its contents are compared.
      file = files::OpenFile();

      // When a stage fails, body is empty: the driver file is still expected to hold its 64 header
      // bytes, and the code tail file none.
      const Bytes expected = kind->withHeader ? concat(header, body) : body;
      EXPECT_TRUE(
          sameBytes(get(std::string("r200/ROW") + kind->extension), expected));
    }
  }
}

// Both files go through one slot and one body buffer, and the recorded host calls must show the
// first file finished before the second is touched.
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
  writeDriverFileInto(files, library, file, "R200", "ABC     ", visit, body);
  EXPECT_FALSE(file.isOpen());
  writeCodeTailFileInto(files, library, file, "R200", "ABC     ", visit, body);
  EXPECT_FALSE(file.isOpen());

  const auto& events = host.events;
  auto first = [&](const std::string& name) {
    return std::find_if(events.begin(), events.end(),
                        [&](const auto& e) { return e.name == name; });
  };
  // base() of the reverse match points one past the last event of that name, so first and last
  // form a half-open range whose final event is at end - 1.
  auto last = [&](const std::string& name) {
    return std::find_if(events.rbegin(), events.rend(),
                        [&](const auto& e) { return e.name == name; })
        .base();
  };
  const auto dvrBegin = first("ABC.DVR");
  const auto dvrEnd = last("ABC.DVR");
  const auto codBegin = first("ABC.COD");
  const auto codEnd = last("ABC.COD");
  // Both names must have been seen before anything is dereferenced; with no match, last gives the
  // start of the list and stepping back would leave it.
  ASSERT_NE(dvrBegin, events.end());
  ASSERT_NE(codBegin, events.end());
  EXPECT_EQ((dvrEnd - 1)->what, "close");
  EXPECT_EQ((codEnd - 1)->what, "close");
  ASSERT_LE(dvrEnd, codBegin) << "the code tail is touched before the "
                                 "driver file is done";
  // At the code tail's first event the driver file must be gone from the names open at that
  // moment.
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
  // The 200 bytes are 64 of header and 136 of body; the code tail takes the 136 alone.
  EXPECT_EQ(transfers(dvrBegin, dvrEnd, "write", "ABC.DVR"),
            (Transfers{{0, 200}}));
  EXPECT_EQ(transfers(codBegin, codEnd, "write", "ABC.COD"),
            (Transfers{{0, 136}}));
  // The read asks for a whole block at the body's offset, not just for 136 bytes; the code tail
  // then takes the body from the buffer and reads nothing.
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

// Each pass writes less than the files already hold: the driver file goes from 5000 bytes to 3000
// and then 100, the code tail from 5000 to 2936 and then 36. Bytes left over from the longer file
// would make the comparison fail.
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
    writeDriverFileInto(files, library, file, "R200", "ABC     ", visit, body);
    writeCodeTailFileInto(files, library, file, "R200", "ABC     ", visit,
                          body);
    const Bytes bodyBytes = bodyOf(image, offsets[k], bodyLengths[k]);
    EXPECT_TRUE(sameBytes(get("r200/ABC.DVR"),
                          concat(headerOf(entries[k]), bodyBytes)));
    EXPECT_TRUE(sameBytes(get("r200/abc.cod"), bodyBytes));
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir() / "r200")) {
      names.push_back(item.path().filename().string());
    }
    // The full listing shows that no second code tail appears beside abc.cod; capitals sort before
    // small letters in byte order, so ABC.DVR comes first.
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
  // An empty message means success. The clean names are eight characters wide, padded with blanks:
  // trailing blanks are dropped, leading and inner ones stay, and small letters become capitals in
  // the host name.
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
  // Each of these characters is put between A and B, keeping the name eight wide, and must be
  // refused when the file is opened.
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
    // The whole tree is compared, not only r200, so a file that landed outside the target
    // directory would show as a difference.
    std::map<std::string, std::string> expected = treeWithContents();
    // A success without a host name, as for NUL, expects the tree unchanged.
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
      // Success closes the file and a refused name leaves none open, so the slot is empty in both
      // cases.
      EXPECT_FALSE(file.isOpen());
    }
    EXPECT_EQ(treeWithContents(), expected);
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
  // Bytes of the first body, 32703 long, would show up in the 1-byte body that follows if they
  // were taken from the buffer; the third entry asks for 32703 bytes where only 50 remain.
  const Body bodies[] = {
      {32767, 400}, {65, 200}, {32767, kEnd - 50}, {32767, 5000}};
  std::vector<EntryFields> entries;
  for (const Body& b : bodies) {
    // The size is taken before the entry is added, so the third argument runs 0, 1, 2, 3.
    entries.push_back(makeEntry(b.rawLength, b.offset,
                                static_cast<std::uint8_t>(entries.size())));
  }
  const Bytes image = libraryImage(entries, kLibrarySize);
  files::FileSystem files = fileSystem(host_);
  files::OpenFile library = openLibrary(files, image);
  // One buffer serves the whole loop, while the visit and the file slot are new for each entry; a
  // body held from one entry must not be taken for that of the next.
  BodyBuffer buffer;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    SCOPED_TRACE(k + 1);
    library::EntryVisit visit;
    library::readEntry(library, static_cast<std::int32_t>(k + 1), visit);
    files::OpenFile file;
    // The entries share one name, so a shorter body must also cut the longer files of the pass
    // before.
    writeDriverFileInto(files, library, file, "R200", "REUSE   ", visit,
                        buffer);
    writeCodeTailFileInto(files, library, file, "R200", "REUSE   ", visit,
                          buffer);
    const Bytes body =
        bodyOf(image, bodies[k].offset, bodies[k].rawLength - 64);
    EXPECT_TRUE(
        sameBytes(get("r200/REUSE.DVR"), concat(headerOf(entries[k]), body)));
    EXPECT_TRUE(sameBytes(get("r200/REUSE.COD"), body));
  }
}

}  // namespace
}  // namespace drvlib::output
