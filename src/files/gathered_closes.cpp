/*
 * Collects owned descriptors and closes them in batches, so neighbouring numbers can go in one
 * host call. add takes over each number and closeAll sorts them: 5, 6 and 9 become the range 5 to
 * 6, then 9. Close errors are not reported.
 */
#include "files/gathered_closes.hpp"

#include <algorithm>
#include <cerrno>

namespace drvlib::files {

GatheredCloses::GatheredCloses(HostFiles& host, std::size_t most)
    : host_(host), most_(most) {
  waiting_.reserve(most_);
}

void GatheredCloses::add(Fd fd) {
  if (!fd.owned() || !fd.valid()) return;
  if (most_ == 0) {
    fd.closeQuietly();
    return;
  }
  // The room reserved at construction keeps this from throwing once the number has left its Fd.
  waiting_.push_back(fd.release());
  if (waiting_.size() >= most_) closeAll();
}

void GatheredCloses::closeAll() noexcept {
  if (waiting_.empty()) return;
  const int saved = errno;
  std::sort(waiting_.begin(), waiting_.end());
  for (std::size_t first = 0; first < waiting_.size();) {
    std::size_t last = first;
    while (last + 1 < waiting_.size() &&
           waiting_[last + 1] == waiting_[last] + 1) {
      ++last;
    }
    // Every number of the run is one of these, and so the caller's: none
    // belongs to anyone else.
    const bool inOne = last > first && rangesClose_ &&
                       host_.closeRange(waiting_[first], waiting_[last]) == 0;
    if (!inOne) {
      // One refused range makes later runs close singly too.
      if (last > first) rangesClose_ = false;
      for (std::size_t i = first; i <= last; ++i) host_.close(waiting_[i]);
    }
    first = last + 1;
  }
  waiting_.clear();
  errno = saved;
}

}  // namespace drvlib::files
