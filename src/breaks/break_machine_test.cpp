#include "breaks/break_machine.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "breaks/break_check.hpp"

namespace drvlib {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// A host whose clock moves only when the test moves it.
class FakeHooks final : public BreakHooks {
 public:
  std::int64_t now = 10'000 * kMs;
  int wakes = 0;
  int interrupts = 0;
  std::vector<int> waits;  // the timeout of every courier sleep
  // Run at every sleep; false ends the courier as a failed wait would.
  std::function<bool()> onWait = [] { return true; };
  int ticks = 0;
  std::function<void()> onTick = [] {};

  std::int64_t nowNs() const noexcept override { return now; }
  void wakeCourier() noexcept override { ++wakes; }
  bool waitForWake(int timeoutMs) override {
    waits.push_back(timeoutMs);
    return onWait();
  }
  void interruptRunThread() noexcept override { ++interrupts; }
  void pauseTick() override {
    ++ticks;
    onTick();
  }
};

class BreakMachineTest : public testing::Test {
 protected:
  std::atomic<bool> breakPending_{false};
  std::atomic<bool> pausePending_{false};
  std::atomic<bool> terminatePending_{false};
  std::atomic<bool> callGivenUp_{false};
  FakeHooks hooks_;
  BreakMachine machine_{
      hooks_, {breakPending_, pausePending_, terminatePending_, callGivenUp_}};

  bool givesUp() {
    try {
      machine_.breakIfGivenUp();
    } catch (const BreakRun&) {
      return true;
    }
    return false;
  }
};

TEST_F(BreakMachineTest, AnInterruptedCallIsMadeAgainUntilTheBreakIsOld) {
  machine_.request();
  EXPECT_TRUE(breakPending_);
  EXPECT_EQ(hooks_.wakes, 1);
  hooks_.now += BreakMachine::kGraceNs - 1;
  EXPECT_FALSE(givesUp());
  // A second request keeps the time of the first.
  machine_.request();
  hooks_.now += 1;
  EXPECT_TRUE(givesUp());
  EXPECT_TRUE(callGivenUp_);
  EXPECT_FALSE(breakPending_);
  EXPECT_FALSE(givesUp());
}

TEST_F(BreakMachineTest, TheCourierInterruptsOnlyWhileABreakIsPending) {
  EXPECT_EQ(machine_.courierTimeoutMs(), -1);
  EXPECT_FALSE(machine_.courierRound());
  machine_.request();
  EXPECT_EQ(machine_.courierTimeoutMs(), BreakMachine::kRepeatMs);
  EXPECT_TRUE(machine_.courierRound());
  breakPending_ = false;  // checkBreak took it
  EXPECT_EQ(machine_.courierTimeoutMs(), -1);
  EXPECT_FALSE(machine_.courierRound());
}

TEST_F(BreakMachineTest, AnEndAfterABreakGivesItsBlockedCallsUpAMomentLater) {
  machine_.request();
  breakPending_ = false;  // the break ended the run's step
  hooks_.now += 30 * kMs;
  machine_.endingBegins(true);
  EXPECT_EQ(hooks_.wakes, 2);
  // With no break pending the courier still wakes at the limit: a grace
  // from the end's start, at most its usual repeat at a time.
  EXPECT_EQ(machine_.courierTimeoutMs(), BreakMachine::kRepeatMs);
  hooks_.now += BreakMachine::kGraceNs - 20 * kMs;
  EXPECT_EQ(machine_.courierTimeoutMs(), 20);
  EXPECT_FALSE(machine_.courierRound());
  // A later end keeps the earlier limit.
  machine_.endingBegins(true);
  hooks_.now += 20 * kMs;
  EXPECT_EQ(machine_.courierTimeoutMs(), 0);
  EXPECT_TRUE(machine_.courierRound());
  // At the limit a call is given up at once, as after an old break.
  EXPECT_TRUE(givesUp());
}

TEST_F(BreakMachineTest, ABreakDuringAnOrdinaryEndGivesUpAGraceLater) {
  machine_.endingBegins(false);
  EXPECT_EQ(machine_.courierTimeoutMs(), -1);
  EXPECT_EQ(hooks_.wakes, 0);
  machine_.request();
  breakPending_ = false;
  hooks_.now += BreakMachine::kGraceNs;
  EXPECT_TRUE(machine_.courierRound());
  EXPECT_TRUE(givesUp());
}

TEST_F(BreakMachineTest, TheKeyPromptGivesNothingUp) {
  machine_.request();
  machine_.endingBegins(true);
  machine_.endingWaitsForKey();
  EXPECT_FALSE(breakPending_);
  machine_.request();  // Ctrl+C at the prompt, or a signal
  hooks_.now += 10 * BreakMachine::kGraceNs;
  EXPECT_EQ(machine_.courierTimeoutMs(), -1);
  EXPECT_FALSE(machine_.courierRound());
  // Ending again does not end the key wait.
  machine_.endingBegins(true);
  EXPECT_FALSE(machine_.courierRound());
}

TEST_F(BreakMachineTest, TheCourierRunsUntilStoppedOrItsWaitFails) {
  machine_.request();
  machine_.startCourier();
  hooks_.onWait = [this] {
    if (hooks_.waits.size() == 3) machine_.stopCourier();  // and wakes it
    return true;
  };
  machine_.runCourier();
  EXPECT_EQ(hooks_.waits, (std::vector<int>{50, 50, 50}));
  EXPECT_EQ(hooks_.interrupts, 2);

  machine_.startCourier();
  hooks_.onWait = [] { return false; };
  machine_.runCourier();
  EXPECT_EQ(hooks_.interrupts, 2);
}

TEST_F(BreakMachineTest, APauseWaitsUntilResumedOrTerminated) {
  pausePending_ = true;
  hooks_.onTick = [this] {
    if (hooks_.ticks == 3) pausePending_ = false;  // the watcher's key
  };
  machine_.waitWhilePaused();
  EXPECT_EQ(hooks_.ticks, 3);
  pausePending_ = true;
  terminatePending_ = true;
  machine_.waitWhilePaused();
  EXPECT_EQ(hooks_.ticks, 3);
}

}  // namespace
}  // namespace drvlib
