#include "library/library.hpp"

#include "failure/break_check.hpp"

namespace drvlib::library {

std::int32_t bodyPosition(std::int32_t bodyOffset) {
  std::int32_t position = 0;
  if (__builtin_add_overflow(bodyOffset, 1, &position)) {
    raiseFailure(FailureCode::kOverflow, Step::kFormBodyPosition);
  }
  return position;
}

files::OpenFile openLibrary(files::FileSystem& files,
                            std::string_view libraryName) {
  checkBreak();
  return files::openBinary(files, libraryName, Step::kOpenLibrary);
}

LibraryHeader readHeader(files::OpenFile& library) {
  checkBreak();
  LibraryHeader header;
  files::readRecord(library, 1, header.raw, Step::kReadHeader);
  return header;
}

void readEntry(files::OpenFile& library, std::int32_t entryNumber,
               EntryVisit& visit) {
  checkBreak();
  visit.entryPosition = entryPosition(entryNumber);
  files::readRecord(library, visit.entryPosition, visit.entry.raw,
                    Step::kReadEntry);
  checkBreak();
  visit.bodyPosition = bodyPosition(visit.entry.bodyOffset());
}

}  // namespace drvlib::library
