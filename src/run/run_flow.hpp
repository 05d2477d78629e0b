// The run from the opening of the library to the empty line that ends the
// listing: the files in their fixed order, the header, and the visit of each
// directory entry.
#pragma once

#include <functional>

#include "failure/failure.hpp"
#include "files/file_access.hpp"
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

// Closes every file still open, in the order above, writing buffers out; a
// failure while closing goes to `onFailure`, and closing goes on.
void closeRunFiles(RunFiles& open,
                   const std::function<void(const RunFailure&)>& onFailure);

void processLibrary(const RunSettings& settings, files::FileSystem& files,
                    RunFiles& open);

}  // namespace drvlib::run
