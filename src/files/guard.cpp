/*
 * Refuses a guarded file by its identity, storing the cause before the failure is raised so that a
 * later report can read it.
 */
#include "files/guard.hpp"

namespace drvlib::files {

void Guard::refuseIfGuarded(FileIdentity identity, Step step) {
  const auto it = guarded_.find(identity);
  if (it == guarded_.end()) return;
  refusalCause_ = it->second;
  raiseFailure(FailureCode::kPermissionDenied, step);
}

}  // namespace drvlib::files
