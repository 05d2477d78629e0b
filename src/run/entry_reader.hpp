// The one walk over a library's directory, the same for every reader of it
// (the dialogue's run, the command line's listing and extraction, its
// verdict for -t and -j): entry 1 up to entryCount, each 80-byte entry read
// at its position, its name cleaned, and the entries that the patterns do
// not choose passed over.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/opener.hpp"
#include "library/library.hpp"

namespace drvlib::run {

// Where the walk is, for a report that names the entry.
struct WalkState {
  std::int32_t entryNumber = 0;  // 0 until the first entry is read
  library::EntryVisit visit;
  std::string cleanName;
  // The bytes of the entry's body that its read returned, and the bytes
  // it has; -1 when no body of the entry was read.
  std::int64_t bodyRead = -1;
  std::int64_t bodyLength = 0;
};

// Which entries a walk visits: those whose cleaned name one of the patterns
// matches, all when there is none. `matched`, when given, gets one flag per
// pattern, set once the pattern has matched an entry.
struct EntrySelection {
  std::span<const std::string> patterns;
  std::vector<bool>* matched = nullptr;
};

// When the body position is formed: as the entry is read (the dialogue,
// where the largest offset ends the run there, before the entry is
// cleaned), or later by the walker, only for an entry that unpacks.
enum class BodyPositionAt { kRead, kUnpacking };

class EntryReader {
 public:
  EntryReader(files::OpenFile& library, std::int16_t entryCount,
              EntrySelection selection, BodyPositionAt bodyPositionAt)
      : library_(library),
        entryCount_(entryCount),
        selection_(selection),
        bodyPositionAt_(bodyPositionAt) {}

  // Reads on to the next entry chosen, into `state`: false once the last
  // entry has been read. `state.entryNumber` is each entry's as it is read,
  // so that a failure names the entry it met.
  bool next(WalkState& state);

 private:
  files::OpenFile& library_;
  std::int32_t entryCount_;
  std::int32_t read_ = 0;  // entries read so far
  EntrySelection selection_;
  BodyPositionAt bodyPositionAt_;
};

}  // namespace drvlib::run
