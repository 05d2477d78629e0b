/*
 * Checks what lands on disk, and which failure is reported, when a host write runs out of room
 * while a driver or code tail file goes out. Each trial runs in a child process that lowers its
 * own file-size limit, writes its output and sends its findings back as an array of ints. The
 * parent compares those ints, and the bytes left in the target directory, with what the limit
 * allows. The first test uses a few chosen limits; the second tries each limit from zero to a few
 * bytes into the body, with plain separate writes as the yardstick.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "output/extraction.hpp"
#include "support/child_process.hpp"
#include "support/extraction_fixture.hpp"
#include "support/failure_of.hpp"
#include "support/library_builder.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::output {
namespace {

using testkit::EntryFields;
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
using testkit::extraction::OutputKind;
using testkit::extraction::sameBytes;
using testkit::extraction::stepNumber;

TEST_F(ExtractionTest, DiskFullKeepsWhatFitted) {
  struct Case {
    rlim_t limit;
    const OutputKind* kind;
    Step step;
  };
  // The header is 64 bytes, so the limit picks the step: 1000 leaves 936 bytes of driver body, 64
  // ends exactly where the header does and the body fails at its first byte, and 30 stops 6 bytes
  // into the long text, which starts at header byte 24.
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
      // Going over the limit raises SIGXFSZ, which by default ends the process; with the signal
      // ignored, the write fails with EFBIG instead and the code under test can report it.
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{};
      ::getrlimit(RLIMIT_FSIZE, &limit);
      // Only the soft limit is lowered; the hard limit goes back as getrlimit gave it.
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
    // The size is checked first, because memcpy would otherwise read past the end of a short
    // report.
    ASSERT_EQ(child.report.size(), sizeof result);
    std::memcpy(result, child.report.data(), sizeof result);
    EXPECT_EQ(result[0], static_cast<int>(FailureCode::kDiskFull));
    EXPECT_EQ(result[1], stepNumber(c.step));
    EXPECT_EQ(result[2], 0) << "the file is closed at once";
    Bytes complete = c.kind->withHeader ? concat(headerOf(entry), body) : body;
    // The expected file is a plain prefix: with limit 30, the first 30 header bytes and nothing of
    // the body.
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
    // Both ends stay below the full sizes, 104 bytes with the header and 40 without, so each limit
    // makes the write fail: 0 to 76 for the driver file, 0 to 12 for the code tail.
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
        // The limit bounds the size of each file by itself, not a total, so this second file meets
        // the same limit from its first byte although the first file has already reached it.
        files::OpenFile separate = files::openBinary(
            files, std::string("R200\\SEPARATE") + kind->extension,
            Step::kOpenDriverFile);
        try {
          if (kind->withHeader) {
            const auto header = visit.entry.driverHeader();
            // Field edges in the header, giving writes of 2, 4, 2, 16 and 40 bytes. With limit 30
            // the first four fit, 24 bytes, and the fifth gets 6 bytes in before it fails.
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

}  // namespace
}  // namespace drvlib::output
