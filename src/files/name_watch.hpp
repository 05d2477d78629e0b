// The names made in one directory while the run writes into it, by this
// run and by any other program, as the host tells them: each creation and
// each name moved in, as it happens, however little the directory's time
// moves.
#pragma once

#include <string>
#include <vector>

namespace drvlib::files {

class NameWatch {
 public:
  NameWatch() = default;
  NameWatch(const NameWatch&) = delete;
  NameWatch& operator=(const NameWatch&) = delete;
  ~NameWatch();

  // Whether two names of one directory may differ in case alone on this
  // host. Where they may not, no name has a twin and nothing is watched.
  static bool namesHaveCase();

  // Starts watching the directory `dirFd`, which stays open while it is
  // watched: false when the host cannot watch it.
  bool start(int dirFd);
  // Appends the names made since the start or the last call: false when the
  // host lost count of them (too many at once), and any name may have been
  // made.
  bool takeMade(std::vector<std::string>& names);

 private:
  int fd_ = -1;
};

}  // namespace drvlib::files
