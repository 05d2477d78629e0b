// The host files that no opening for writing may reach (a library being
// read, a listing of the run): such an opening is refused before anything
// is emptied, cut or written, as "Permission denied", and the cause of the
// last refusal is kept for a report that names the file.
#pragma once

#include <map>
#include <string>

#include "failure/failure.hpp"
#include "files/host_files.hpp"

namespace drvlib::files {

class Guard {
 public:
  // `cause` says what the file is; the first cause given for a file holds.
  void guard(
      FileIdentity identity,
      const std::string& cause = "is a library being read; not overwritten") {
    guarded_.try_emplace(identity, cause);
  }
  bool isGuarded(FileIdentity identity) const {
    return guarded_.count(identity) != 0;
  }
  bool guardsAny() const { return !guarded_.empty(); }
  // Refuses a guarded file at `step`, noting its cause.
  void refuseIfGuarded(FileIdentity identity, Step step);
  // The cause of the last refusal of a guarded file.
  const std::string& refusalCause() const { return refusalCause_; }
  // Forgets it, so that a refusal met after this is told from one before.
  void forgetRefusalCause() { refusalCause_.clear(); }

 private:
  std::map<FileIdentity, std::string> guarded_;
  std::string refusalCause_;
};

}  // namespace drvlib::files
