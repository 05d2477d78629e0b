// The descriptors of files read whole and done with, closed together:
// gathered up to a bound, then closed in as few host calls as their
// numbers allow, each run of consecutive numbers in one. Each open is
// given the lowest free number, so the libraries of a call, opened and
// done with one after another, mostly make one run: two thousand of them
// cost a few dozen closes in place of two thousand.
//
// Only for a file whose close tells nothing and that nothing waits on: a
// regular file opened for reading only, every byte the run needs of it
// read already. A FIFO (its writer), a terminal or a file written is
// closed at its own step, as ever.
#pragma once

#include <cstddef>
#include <vector>

#include "files/descriptor.hpp"
#include "files/host_files.hpp"

namespace drvlib::files {

class GatheredCloses {
 public:
  // Up to `most` descriptors wait; with 0, none does.
  GatheredCloses(HostFiles& host, std::size_t most);
  GatheredCloses(const GatheredCloses&) = delete;
  GatheredCloses& operator=(const GatheredCloses&) = delete;
  ~GatheredCloses() { closeAll(); }

  // Whether a descriptor handed in waits for the others.
  bool gathers() const { return most_ != 0; }
  // Takes `fd` (one it does not own is let go unclosed): it waits with the
  // others, and once `most` wait, every one of them is closed.
  void add(Fd fd);
  // Closes every descriptor that waits. What the host says of them is of
  // no account: their files were read whole, and no refusal of a close
  // can take that back.
  void closeAll() noexcept;

 private:
  HostFiles& host_;
  std::size_t most_;
  std::vector<int> waiting_;
  // Cleared when the host refuses a run in one call (an older kernel, a
  // filter that does not know the call): each is closed alone from then
  // on.
  bool rangesClose_ = true;
};

}  // namespace drvlib::files
