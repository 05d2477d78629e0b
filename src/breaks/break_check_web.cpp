// The break's hooks as WebAssembly: nothing here requests a break. Node ends
// the process on its signals and the page ends its worker, so there is no
// courier to wake and no thread to interrupt; the machine keeps its flags
// and its clock as on every host.
#include "breaks/break_check.hpp"

#include <cstdint>

#include "breaks/break_check_host.hpp"
#include "breaks/break_machine.hpp"
#include "breaks/monotonic_clock.hpp"

namespace drvlib {

namespace {

class WebBreakHooks final : public BreakHooks {
 public:
  std::int64_t nowNs() const noexcept override { return monotonicClockNs(); }
  void wakeCourier() noexcept override {}
  bool waitForWake(int /*timeoutMs*/) override { return false; }
  void interruptRunThread() noexcept override {}
  void pauseTick() override {}
};

WebBreakHooks hooks;
constinit BreakMachine machine{
    hooks, {breakPending, pausePending, terminatePending, callGivenUp}};

}  // namespace

BreakMachine& hostBreak() noexcept { return machine; }

void startBreakCourier() {}

void stopBreakCourier() {}

}  // namespace drvlib
