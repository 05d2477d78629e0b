#include "output/listings.hpp"

#include <string>

#include "failure/break_check.hpp"

namespace drvlib::output {

namespace {

// Makes the break check, forms the line in one buffer shared by every
// listing (no allocation once it has grown to the longest line) and hands it
// to the output in one write.
template <typename Format>
void writeLine(files::OpenFile& output, Step step, Format format) {
  checkBreak();
  static std::string line = [] {
    std::string buffer;
    buffer.reserve(1024);
    return buffer;
  }();
  line.clear();
  format(line);
  files::writeBytes(output, line, step);
}

}  // namespace

std::int16_t bodyLength(std::int16_t driverLength, Step step) {
  std::int16_t length = 0;
  if (__builtin_sub_overflow(driverLength, std::int16_t{64}, &length)) {
    raiseFailure(FailureCode::kOverflow, step);
  }
  return length;
}

void writeCountLine(files::OpenFile& listing, std::int16_t entryCount,
                    std::string_view libraryName) {
  writeLine(listing, Step::kWriteCountLine, [&](std::string& line) {
    formatCountLine(line, entryCount, libraryName);
  });
}

void writeEntryLine(files::OpenFile& listing, const EntryLineData& data) {
  writeLine(listing, Step::kWriteEntryLine,
            [&](std::string& line) { formatEntryLine(line, data); });
}

void writeCommaLine(files::OpenFile& commaListing, const EntryLineData& data) {
  writeLine(commaListing, Step::kWriteCommaLine,
            [&](std::string& line) { formatCommaLine(line, data); });
}

void writeDebugLine(files::OpenFile& debugListing, const EntryLineData& data,
                    const library::DirectoryEntry& entry) {
  // The overflow ends the run before any byte of the line is written.
  writeLine(debugListing, Step::kWriteDebugLine, [&](std::string& line) {
    const std::int16_t length =
        bodyLength(entry.driverLength(), Step::kFormDebugEnd);
    const std::int64_t bodyEnd =
        static_cast<std::int64_t>(entry.bodyOffset()) + length;
    formatDebugLine(line, data, entry.bodyOffset(), entry.driverLength(),
                    bodyEnd);
  });
}

void writeListingEnd(files::OpenFile& listing) {
  writeLine(listing, Step::kWriteListingEnd,
            [](std::string& line) { formatListingEnd(line); });
}

}  // namespace drvlib::output
