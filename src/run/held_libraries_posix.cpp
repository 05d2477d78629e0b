#include <sys/resource.h>

#include <algorithm>

#include "files/close_range.hpp"
#include "run/held_libraries_host.hpp"

namespace drvlib::run {

// A few, within the descriptor table a process starts with (64): growing
// it while a second thread runs (the break watch) waits for every other
// processor, milliseconds each time, far more than the open it saves. Half
// the descriptors the process may open, less a margin for the outputs, the
// target directory and the files being written, when that is fewer.
std::size_t librariesHeldOpen() {
  constexpr rlim_t kFirstTable = 32;
  constexpr rlim_t kMargin = 64;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  const rlim_t soft = limit.rlim_cur;
  if (soft == RLIM_INFINITY) return kFirstTable;
  if (soft <= 2 * kMargin) return 0;
  return static_cast<std::size_t>(std::min(kFirstTable, (soft - kMargin) / 2));
}

// Within the same bound, so that no more are open at once than at the
// start: one held from the start waits, once done with, under the number
// it had, and those opened at their turn take the numbers the last close
// gave back.
std::size_t librariesClosedTogether(std::size_t held) {
  return files::hostClosesRanges() ? held : 0;
}

}  // namespace drvlib::run
