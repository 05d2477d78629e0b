// The fixture of the extraction tests on a POSIX host: entries and library
// images whose bytes show where a body was taken from, the two kinds of
// output file with the steps their failures name, and a temporary directory
// holding the target directory "r200" in lower case.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "failure/failure.hpp"
#include "files/host_files_posix.hpp"
#include "library/library.hpp"
#include "output/extraction.hpp"
#include "support/failure_of.hpp"
#include "support/library_builder.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::testkit::extraction {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kEntrySize = 80;
inline constexpr std::size_t kLibrarySize = 40000;

// A driver or code-tail file of one entry written into `targetDir` as the
// dialogue writes it: through a target subdirectory resolved for it alone.
template <auto kWrite>
void writeInto(files::FileSystem& fileSystem, files::OpenFile& library,
               files::OpenFile& file, std::string_view targetDir,
               std::string_view cleanName, const library::EntryVisit& visit,
               output::BodyBuffer& body) {
  output::DriveTarget target(fileSystem, targetDir);
  kWrite(target, library, file, cleanName, visit, body);
}

using WriteFile = void (*)(files::FileSystem&, files::OpenFile&,
                           files::OpenFile&, std::string_view, std::string_view,
                           const library::EntryVisit&, output::BodyBuffer&);

inline const WriteFile writeDriverFileInto = writeInto<output::writeDriverFile>;
inline const WriteFile writeCodeTailFileInto =
    writeInto<output::writeCodeTailFile>;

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

inline const OutputKind kDriver{"driver",
                                writeDriverFileInto,
                                ".DVR",
                                true,
                                Step::kOpenDriverFile,
                                Step::kPositionDriverBody,
                                Step::kDriverBodyLength,
                                Step::kReadDriverBody};
inline const OutputKind kCodeTail{"code tail",
                                  writeCodeTailFileInto,
                                  ".COD",
                                  false,
                                  Step::kOpenCodeTail,
                                  Step::kPositionCodeTailBody,
                                  Step::kCodeTailBodyLength,
                                  Step::kReadCodeTailBody};

// Library bytes outside the header and directory depend on their offset and
// do not repeat every 256 bytes, so a body taken from the wrong place shows.
inline std::uint8_t fillerByte(std::size_t offset) {
  return static_cast<std::uint8_t>((offset * 131U + (offset >> 8) + 7U) &
                                   0xFFU);
}

// An entry whose header bytes are told apart from the body and from each
// other; both texts hold NULs, 0x15, 0x7F and bytes above 0x7E, which must
// reach the driver file as stored. `salt` changes a byte of each text.
inline EntryFields makeEntry(std::uint16_t rawLength, std::int32_t bodyOffset,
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

inline Bytes toBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// The entry's bytes 16..79, as a library holds them.
inline Bytes headerOf(const EntryFields& entry) {
  const Bytes image = toBytes(LibraryBuilder().entry(entry).bytes());
  return Bytes(image.begin() + 4 + 16, image.begin() + 4 + kEntrySize);
}

// A library of `size` bytes (or just its directory, when that is longer):
// word 0, the entry count, the entries from offset 4, filler after them.
inline Bytes libraryImage(const std::vector<EntryFields>& entries,
                          std::size_t size) {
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
inline Bytes bodyOf(const Bytes& image, std::int64_t offset,
                    std::int64_t length) {
  const auto size = static_cast<std::int64_t>(image.size());
  const std::int64_t begin = std::min(offset, size);
  const std::int64_t end = std::min(offset + length, size);
  return Bytes(image.begin() + begin, image.begin() + end);
}

inline Bytes concat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

inline std::string asText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

inline ::testing::AssertionResult sameBytes(const Bytes& actual,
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

inline int stepNumber(Step step) { return static_cast<int>(step); }

class ExtractionTest : public testkit::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The target directory exists in lower case while every test names it
    // "R200": the name is found case-insensitively, never created.
    std::filesystem::create_directory(dir() / "r200");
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
    for (const auto& item :
         std::filesystem::directory_iterator(dir() / "r200")) {
      std::filesystem::remove_all(item.path());
    }
  }
  files::OpenFile openLibrary(files::FileSystem& files, const Bytes& image) {
    put("DRIVERS.LBR", image);
    return library::openLibrary(files, "DRIVERS.LBR");
  }

  files::PosixHostFiles host_;
};

}  // namespace drvlib::testkit::extraction
