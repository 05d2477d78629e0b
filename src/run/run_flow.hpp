// The run from the opening of the library to the empty line that ends the
// listing: the files in their fixed order, the header, and the visit of each
// directory entry.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "failure/failure.hpp"
#include "files/opener.hpp"
#include "library/library.hpp"
#include "output/extraction.hpp"
#include "run/dialogue.hpp"
#include "run/entry_reader.hpp"

namespace drvlib::run {

// Every file the run may hold open. The end of the run closes them in this
// order, whatever ended it.
struct RunFiles {
  files::OpenFile library;
  // The command line's long listing or names on standard output, in place
  // of the listing there (-l -v, -1); never open in the dialogue.
  files::OpenFile display;
  files::OpenFile listing;
  files::OpenFile commaListing;
  files::OpenFile debugListing;
  files::OpenFile extracted;  // the driver or code-tail file being written
};

// Which of the run's files a closing takes.
enum class Closing {
  kEveryFile,  // the end of the run, whatever ended it
  // One library of the command line is done: the library, then an
  // unfinished driver or code-tail file. The listings stay open and collect
  // the lines of the libraries after it.
  kLibraryRun,
};

// Closes the files that `closing` takes and that are still open, in the
// order above, writing buffers out, without the break check (a write that a
// break leaves blocked is given up, no failure of its own); a failure while
// closing goes to `onFailure`, and closing goes on.
void closeRunFiles(RunFiles& runFiles, Closing closing,
                   const std::function<void(const RunFailure&)>& onFailure);

// Whether a break may still end the run while its outputs are written out.
enum class Flushing {
  kDuringRun,  // a write that a break gives up ends the run (BreakRun)
  // The run is ending already: a write that a break gives up ends the
  // writing out alone, what is left goes at the close.
  kAtRunEnd,
};

// Writes out what the command line's outputs hold (the listings, then the
// display), keeping them open; a failure goes to `onFailure`, and writing
// goes on.
void flushOutputs(RunFiles& runFiles, Flushing flushing,
                  const std::function<void(const RunFailure&)>& onFailure);

// The command line's say over each entry; the dialogue has none.
class EntryWatch {
 public:
  virtual ~EntryWatch() = default;
  // Before the entry's files: false when they are to be left unwritten.
  // The entry's body position is formed only for an entry that unpacks.
  virtual bool unpacks(const WalkState& state) = 0;
  // After the entry's files and listing lines.
  virtual void visited(const WalkState& state) = 0;
};

// What a walk over a library writes, the same for both faces of the
// program: the listing always (the file, standard output or nothing), the
// other outputs when asked for.
struct WalkPlan {
  std::string_view libraryName;  // as the count line shows it
  std::string_view targetDir;    // as the listing's target column shows it
  bool driverFiles = false;
  bool codeTails = false;
  bool commaListing = false;
  bool debugListing = false;
  // Only the entries whose cleaned name one of these matches are unpacked
  // and listed, with the numbers they have in the library; all when empty.
  std::span<const std::string> entryPatterns;
  EntryWatch* watch = nullptr;
};

// From the header to the empty line that ends the listing, on files the
// caller has opened.
void walkLibrary(const WalkPlan& plan, output::ExtractionTarget& target,
                 RunFiles& runFiles, WalkState& state);

// The dialogue's run: the library and the listings opened by their names on
// drive C:, in their fixed order, then the walk.
void processLibrary(const RunSettings& settings, files::FileSystem& fileSystem,
                    RunFiles& runFiles);

}  // namespace drvlib::run
