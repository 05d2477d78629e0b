// Names that another program makes in one directory, during the run, in
// another case of a name the run put there: two files where the rules
// allow one. They are found after each file is put in place, in the
// directory as it is then (the names made since, as the host tells them,
// or the directory listed again where it tells none), reported, and never
// touched: they are another program's files.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "files/host_files.hpp"
#include "files/name_watch.hpp"

namespace drvlib::files {

struct CaseTwin {
  std::string made;    // the other program's name
  std::string placed;  // the run's file beside it
};

class CaseTwins {
 public:
  explicit CaseTwins(HostFiles& host) : host_(host) {}

  // The directory the run writes into, just opened, before any of its
  // names is looked up.
  void watch(int dirFd);
  // `placed`, holding the file `identity`, has just been put in place: the
  // twins made since the last look of any file the run put there, each
  // told once.
  std::vector<CaseTwin> afterPlacing(const std::string& placed,
                                     FileIdentity identity);

 private:
  struct Placed {
    std::string name;
    FileIdentity identity;
  };
  // The names made since the last look.
  void madeSince(std::vector<std::string>& names);

  HostFiles& host_;
  int dirFd_ = -1;
  bool watched_ = false;
  NameWatch watch_;
  // Without the host's word: the names at the last listing.
  std::unordered_set<std::string> listed_;
  // By upper-cased name, the file the run put there last.
  std::unordered_map<std::string, Placed> placed_;
  std::unordered_set<std::string> told_;
  std::vector<std::string> made_;  // reused
};

}  // namespace drvlib::files
