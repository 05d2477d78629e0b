// The break's entry points, the same on every host: each acts on the host's
// one machine.
#include "breaks/break_check.hpp"

#include "breaks/break_check_host.hpp"
#include "breaks/break_machine.hpp"

namespace drvlib {

void waitWhilePaused() { hostBreak().waitWhilePaused(); }

bool interruptedCallGivenUp() noexcept {
  return hostBreak().interruptedCallGivenUp();
}

void breakIfGivenUp() { hostBreak().breakIfGivenUp(); }

void requestBreak() noexcept { hostBreak().request(); }

void endingBegins(bool cutShort) { hostBreak().endingBegins(cutShort); }

void endingWaitsForKey() { hostBreak().endingWaitsForKey(); }

}  // namespace drvlib
