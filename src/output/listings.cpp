#include "output/listings.hpp"

#include <string>

#include "failure/break_check.hpp"

namespace drvlib::output {

namespace {

// One line buffer for every listing: a line is formed without allocation once
// the buffer has grown to the longest line.
std::string& lineBuffer() {
  static std::string buffer = [] {
    std::string b;
    b.reserve(1024);
    return b;
  }();
  buffer.clear();
  return buffer;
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
  checkBreak();
  std::string& line = lineBuffer();
  formatCountLine(line, entryCount, libraryName);
  files::writeBytes(listing, line, Step::kWriteCountLine);
}

void writeEntryLine(files::OpenFile& listing, const EntryLineData& data) {
  checkBreak();
  std::string& line = lineBuffer();
  formatEntryLine(line, data);
  files::writeBytes(listing, line, Step::kWriteEntryLine);
}

void writeCommaLine(files::OpenFile& commaListing, const EntryLineData& data) {
  checkBreak();
  std::string& line = lineBuffer();
  formatCommaLine(line, data);
  files::writeBytes(commaListing, line, Step::kWriteCommaLine);
}

void writeDebugLine(files::OpenFile& debugListing, const EntryLineData& data,
                    const library::DirectoryEntry& entry) {
  checkBreak();
  const std::int16_t length =
      bodyLength(entry.driverLength(), Step::kFormDebugEnd);
  const std::int64_t bodyEnd =
      static_cast<std::int64_t>(entry.bodyOffset()) + length;
  std::string& line = lineBuffer();
  formatDebugLine(line, data, entry.bodyOffset(), entry.driverLength(),
                  bodyEnd);
  files::writeBytes(debugListing, line, Step::kWriteDebugLine);
}

void writeListingEnd(files::OpenFile& listing) {
  checkBreak();
  std::string& line = lineBuffer();
  formatListingEnd(line);
  files::writeBytes(listing, line, Step::kWriteListingEnd);
}

}  // namespace drvlib::output
