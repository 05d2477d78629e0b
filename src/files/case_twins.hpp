// Names that another program makes in one directory, during the run, in
// another case of a name the run put there: two files where the rules
// allow one. Where the host tells the names made in a directory, they are
// looked for once every kPlacedPerLook files put in place, in the directory
// as it is then, and once more at the end (a look per file would cost a
// call per file); where it tells none, the directory is listed once at the
// end (a listing per file would cost the whole directory per file). They
// are reported and never touched: they are another program's files.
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
  // Files put in place between two looks at the names made: few enough
  // that the host's count of them never runs over between two looks.
  static constexpr int kPlacedPerLook = 64;

  // `placed` has just been put in place: at every kPlacedPerLook-th file,
  // the twins made since the last look of any file the run put there, each
  // told once; none at the others.
  std::vector<CaseTwin> afterPlacing(const std::string& placed);
  // The run has put its last file there: the twins not told yet.
  std::vector<CaseTwin> atEnd();

 private:
  // The names made since the last look.
  void madeSince(std::vector<std::string>& names);
  // The twins among `names`.
  std::vector<CaseTwin> twinsAmong(const std::vector<std::string>& names);

  HostFiles& host_;
  int dirFd_ = -1;
  bool watched_ = false;
  int placedSinceLook_ = 0;
  NameWatch watch_;
  // Without the host's word: the names at the last listing.
  std::unordered_set<std::string> listed_;
  // By upper-cased name, the file the run put there last.
  std::unordered_map<std::string, std::string> placed_;
  std::unordered_set<std::string> told_;
  std::vector<std::string> made_;  // reused
};

}  // namespace drvlib::files
