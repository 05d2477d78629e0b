#include <sys/resource.h>

#include "run/call_files.hpp"

namespace drvlib::run {

// Half the descriptors the process may open, less a margin for the
// outputs, the target directory, the files being written and the host's
// own: the rest of the libraries are opened again at their turn.
std::size_t librariesHeldOpen() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  constexpr rlim_t kMargin = 64;
  const rlim_t soft = limit.rlim_cur;
  if (soft == RLIM_INFINITY) return 4096;
  if (soft <= 2 * kMargin) return 0;
  return static_cast<std::size_t>((soft - kMargin) / 2);
}

}  // namespace drvlib::run
