/*
 * Reads the library's header and directory entries into fixed-size records and turns their signed
 * fields into file positions and lengths, raising a failure where the sum or difference would
 * wrap.
 */
#include "library/library.hpp"

namespace drvlib::library {

std::int32_t bodyPosition(std::int32_t bodyOffset) {
  std::int32_t position = 0;
  if (__builtin_add_overflow(bodyOffset, 1, &position)) {
    raiseFailure(FailureCode::kOverflow, Step::kFormBodyPosition);
  }
  return position;
}

std::int16_t bodyLength(std::int16_t driverLength, Step step) {
  std::int16_t length = 0;
  // The result must fit 16 bits: -32705 - 64 = -32769 does not, and raises.
  if (__builtin_sub_overflow(driverLength,
                             static_cast<std::int16_t>(kDriverHeaderSize),
                             &length)) {
    raiseFailure(FailureCode::kOverflow, step);
  }
  return length;
}

LibraryHeader readHeader(files::OpenFile& library) {
  LibraryHeader header;
  library.readRecord(1, header.raw, Step::kReadHeader);
  return header;
}

void readEntryRecord(files::OpenFile& library, std::int32_t entryNumber,
                     EntryVisit& visit) {
  visit.entryPosition = entryPosition(entryNumber);
  library.readRecord(visit.entryPosition, visit.entry.raw, Step::kReadEntry);
}

void readEntry(files::OpenFile& library, std::int32_t entryNumber,
               EntryVisit& visit) {
  // The record comes first, since bodyOffset() decodes the bytes it fills.
  readEntryRecord(library, entryNumber, visit);
  visit.bodyPosition = bodyPosition(visit.entry.bodyOffset());
}

}  // namespace drvlib::library
