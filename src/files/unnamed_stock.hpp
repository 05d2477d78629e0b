// Unnamed files for one directory, opened ahead by a thread of their own
// while the run writes and names the ones before: the open of an unnamed
// file costs more than the write and the link of a small one, and the
// two go on side by side. The k-th file taken is the k-th the thread
// opened, or that opening's refusal, as a run that opened each in its
// turn would meet it. The thread starts at the first file asked for and
// is stopped and joined when the directory's use ends; the files it made
// that were never taken are closed, and having no name they vanish, as
// they do when the process is killed.
#pragma once

#include <memory>

#include "files/unnamed_file.hpp"

namespace drvlib::files {

class UnnamedStock {
 public:
  using Opener = int (*)(int dirFd);
  // `open` makes one unnamed file, as openUnnamed does (a test's own
  // opener fails where it chooses).
  explicit UnnamedStock(Opener open = openUnnamed);
  ~UnnamedStock();
  UnnamedStock(const UnnamedStock&) = delete;
  UnnamedStock& operator=(const UnnamedStock&) = delete;

  // The next unnamed file of `dirFd`, as openUnnamed gives it: its
  // descriptor, the caller's to close, or -1 with errno set. The first one
  // starts the stock for `dirFd`; another directory's file is opened at
  // once. A refusal ends the stock: the file after it starts it again.
  int take(int dirFd);
  // The use of `dirFd` ends, before it is closed: the thread is stopped
  // and joined and the files not taken closed. Nothing for a directory the
  // stock does not serve.
  void end(int dirFd);
  // How many files the stock of `dirFd` keeps ahead: 0 when the files are
  // opened in turn (no thread: the process may open too few descriptors
  // to spare them, or the host makes none).
  int depth(int dirFd) const;

 private:
  struct State;
  Opener open_;
  std::unique_ptr<State> state_;
};

}  // namespace drvlib::files
