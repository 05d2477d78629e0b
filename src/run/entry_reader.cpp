/*
 * Steps through a library's directory, filling the caller's WalkState, and stops at the next entry
 * whose cleaned name is selected.
 */
#include "run/entry_reader.hpp"

#include "library/text_cleaning.hpp"
#include "run/entry_pattern.hpp"

namespace drvlib::run {

bool EntryReader::next(WalkState& state) {
  library::EntryVisit& visit = state.visit;
  while (read_ < entryCount_) {
    // Stored in the state before the read, so that a failure thrown there already has this entry's
    // number, though cleanName is still the previous entry's.
    const std::int32_t entryNumber = ++read_;
    state.entryNumber = entryNumber;
    if (bodyPositionAt_ == BodyPositionAt::kRead) {
      library::readEntry(library_, entryNumber, visit);
    } else {
      library::readEntryRecord(library_, entryNumber, visit);
    }
    library::cleanText(visit.entry.driverName(), library::TextForm::kPlain,
                       state.cleanName);
    if (selectsEntry(selection_.patterns, state.cleanName,
                     selection_.matched)) {
      return true;
    }
  }
  return false;
}

}  // namespace drvlib::run
