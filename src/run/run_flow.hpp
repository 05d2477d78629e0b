// The run from the opening of the library to the empty line that ends the
// listing: the files in their fixed order, the header, and the visit of each
// directory entry.
#pragma once

#include <functional>

#include "failure/failure.hpp"
#include "files/opener.hpp"
#include "run/dialogue.hpp"

namespace drvlib::run {

// Every file the run may hold open. The end of the run closes them in this
// order, whatever ended it.
struct RunFiles {
  files::OpenFile library;
  files::OpenFile listing;
  files::OpenFile commaListing;
  files::OpenFile debugListing;
  files::OpenFile extracted;  // the driver or code-tail file being written
};

// Closes every file still open, in the order above, writing buffers out,
// without the break check; a failure while closing goes to `onFailure`, and
// closing goes on.
void closeRunFiles(RunFiles& runFiles,
                   const std::function<void(const RunFailure&)>& onFailure);

void processLibrary(const RunSettings& settings,
                    files::FileSystem& fileSystem, RunFiles& runFiles);

}  // namespace drvlib::run
