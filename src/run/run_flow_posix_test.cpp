/*
 * Cuts a small library after every possible number of bytes and checks what processLibrary makes
 * of it, on real files in a temporary directory. Listings of a cut library are compared with those
 * of the same bytes padded with zeros, extracted files with slices of the padded and cut bytes.
 * Each run also closes its files before anything is read back, so buffered output is on disk by
 * then.
 */
#include "run/run_flow.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "files/host_files_posix.hpp"
#include "support/failure_of.hpp"
#include "support/library_builder.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::run {
namespace {

using testkit::LibraryBuilder;

// Two entries and their bodies, 172 bytes in all.
std::string smallLibrary() {
  LibraryBuilder builder;
  // A 4-byte header and two 80-byte entries put the first body at 164 and the second at 169; with
  // 5 and 3 body bytes the library ends at 172.
  const auto bodyStart = static_cast<std::int32_t>(4 + 2 * 80);
  builder
      .entry({.name = "EPSON",
              .bodyOffset = bodyStart,
              .driverLength = 64 + 5,
              .carried = "\x01\x02\x03\x04\x05\x06",
              .shortText = "Epson FX",
              .longText = "Dot matrix\x15"
                          "9-pin"})
      .entry({.name = "HP",
              .bodyOffset = bodyStart + 5,
              .driverLength = 64 + 3,
              .shortText = "HP LaserJet",
              .longText = "Laser"})
      .body("AAAAA")
      .body("BBB");
  return builder.bytes();
}

// The comma and debug listings stay on in both modes, because listings() compares all three;
// extract switches the driver and code-tail files together.
RunSettings settings(bool extract) {
  RunSettings s;
  s.targetDir = "r200";
  s.libraryName = "CUT.LBR";
  s.outputBase = "REP";
  s.listingName = "REP.lst";
  s.commaListingName = "REP.dta";
  s.debugListingName = "REP.dbg";
  s.wantDriverFiles = extract ? "Y" : "N";
  s.wantCodeTails = extract ? "Y" : "N";
  s.wantCommaListing = "Y";
  s.wantDebugListing = "Y";
  return s;
}

class CutLibrary : public testkit::TempDirTest {
 protected:
  // Runs from the opening of the library to the closing of every file; the
  // failure that ended it, if any.
  std::optional<FailureCode> runOn(const std::string& library, bool extract) {
    put("CUT.LBR", library);
    files::PosixHostFiles host;
    files::FileSystem fileSystem(host, rootFd(), files::DeviceSinks{});
    RunFiles runFiles;
    std::optional<FailureCode> failure;
    if (const auto caught = testkit::failureOf(
            [&] { processLibrary(settings(extract), fileSystem, runFiles); })) {
      failure = caught->failureCode;
    }
    closeRunFiles(runFiles, Closing::kEveryFile, [&](const RunFailure& caught) {
      // The failure that ended the run wins; one from closing counts only if there was none before
      // it.
      if (!failure) failure = caught.failureCode;
    });
    EXPECT_EQ(get("CUT.LBR"), library) << "the library is only read";
    return failure;
  }
  std::string listings() {
    return get("REP.LST") + "|" + get("REP.DTA") + "|" + get("REP.DBG");
  }
};

// A library cut at every length is listed as if the missing bytes were
// zeros; its driver files hold the header as read (zeros where cut) and
// only the body bytes that are there.
TEST_F(CutLibrary, EveryLengthIsListedAndUnpackedAsFarAsItGoes) {
  std::filesystem::create_directory(at("r200"));
  const std::string full = smallLibrary();
  ASSERT_EQ(full.size(), 172U);
  ASSERT_EQ(runOn(full, false), std::nullopt);
  EXPECT_EQ(get("REP.LST"),
            "  2  drivers in the library CUT.LBR\r\n"
            "  1 r200 EPSON    Epson FX         Dot matrix . 9-pin\r\n"
            "  2 r200 HP       HP LaserJet      Laser\r\n"
            "\r\n");

  // The upper bound is included, so the uncut library goes through the same checks.
  for (std::size_t length = 0; length <= full.size(); ++length) {
    SCOPED_TRACE("cut at " + std::to_string(length));
    const std::string cut = full.substr(0, length);
    std::string padded = cut;
    padded.resize(full.size(), '\0');

    // The padded run goes first and its listings are copied, since the cut run writes to the same
    // names.
    ASSERT_EQ(runOn(padded, false), std::nullopt);
    const std::string expected = listings();
    ASSERT_EQ(runOn(cut, false), std::nullopt);
    EXPECT_EQ(listings(), expected);
    if (length <= 2) {
      EXPECT_EQ(get("REP.LST"), "  0  drivers in the library CUT.LBR\r\n\r\n");
    }

    // A driver whose length field is gone reads as length 0: its body
    // length of -64 ends the run at the first driver file.
    const std::optional<FailureCode> failure = runOn(cut, true);
    // Each bound is the offset of the field's low byte, which is enough for values as small as 2,
    // 69 and 67. The first driver length sits at offset 20, so a cut at 20 reads it as 0 and a cut
    // at 21 as 69.
    const bool countThere = length > 2;
    const bool firstLengthThere = length > 4 + 16;
    const bool secondLengthThere = length > 4 + 80 + 16;
    if (!countThere) {
      EXPECT_EQ(failure, std::nullopt);
      continue;
    }
    if (!firstLengthThere) {
      EXPECT_EQ(failure, FailureCode::kIllegalFunctionCall);
      // Emptied before the next length, so that the files checked there come from that run alone.
      std::filesystem::remove_all(at("r200"));
      std::filesystem::create_directory(at("r200"));
      continue;
    }
    // From 21 to 100 bytes the second driver ends the run, but the first is already unpacked, so
    // its files are checked below even so.
    EXPECT_EQ(failure, secondLengthThere
                           ? std::nullopt
                           : std::optional(FailureCode::kIllegalFunctionCall));
    // The guard is needed because substr throws when it starts past the end. Cut at 166,
    // present(164, 5) gives the two bytes that are left.
    const auto present = [&](std::size_t from, std::size_t size) {
      return from >= cut.size() ? std::string() : cut.substr(from, size);
    };
    // Cut at 50, the driver file is 30 header bytes from the library, 34 zeros and no body.
    EXPECT_EQ(get("r200/EPSON.DVR"),
              padded.substr(4 + 16, 64) + present(164, 5));
    EXPECT_EQ(get("r200/EPSON.COD"), present(164, 5));
    if (secondLengthThere) {
      // The second entry starts at 84, so its driver header is at 100.
      EXPECT_EQ(get("r200/HP.DVR"),
                padded.substr(84 + 16, 64) + present(169, 3));
      EXPECT_EQ(get("r200/HP.COD"), present(169, 3));
    }
    std::filesystem::remove_all(at("r200"));
    std::filesystem::create_directory(at("r200"));
  }
}

}  // namespace
}  // namespace drvlib::run
