#include "console/keyboard_watcher.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "breaks/break_check.hpp"
#include "console/keyboard_watcher_host.hpp"

namespace drvlib::console {
namespace {

TEST(WatcherAction, EachKeyInAndOutOfAPause) {
  struct Case {
    KeyKind kind;
    bool paused;
    WatcherAction action;
  };
  const Case cases[] = {
      {KeyKind::kBreak, false, WatcherAction::kBreak},
      {KeyKind::kPause, false, WatcherAction::kPause},
      {KeyKind::kSuspend, false, WatcherAction::kSuspend},
      {KeyKind::kCharacter, false, WatcherAction::kTypeAhead},
      {KeyKind::kEnter, false, WatcherAction::kTypeAhead},
      {KeyKind::kInsert, false, WatcherAction::kTypeAhead},
      {KeyKind::kEscape, false, WatcherAction::kTypeAhead},
      // In a pause every key but Ins resumes, Ctrl+C and Ctrl+S included;
      // the suspend key stops the process and leaves the pause as it is.
      {KeyKind::kCharacter, true, WatcherAction::kResume},
      {KeyKind::kBreak, true, WatcherAction::kResume},
      {KeyKind::kPause, true, WatcherAction::kResume},
      {KeyKind::kEscape, true, WatcherAction::kResume},
      {KeyKind::kInsert, true, WatcherAction::kIgnore},
      {KeyKind::kSuspend, true, WatcherAction::kSuspend},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(watcherAction(Key{c.kind, 0}, c.paused), c.action)
        << "kind " << static_cast<int>(c.kind) << " paused " << c.paused;
  }
}

// A keyboard whose keys the test hands over in batches; a wait with none
// blocks until the next batch, a wake, or the end of the keyboard.
class FakeKeyboard final : public WatcherHost {
 public:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<Key>> batches;
    bool gone = false;
    bool woken = false;
    bool threadGiven = true;
    bool watchReturned = false;
    int waitsWithNothing = 0;  // how often the watcher came back for more
    int stops = 0;
    int discards = 0;
  };

  explicit FakeKeyboard(Shared& shared) : s_(shared) {}

  std::thread startThread(std::function<void()> watch) override {
    if (!s_.threadGiven) return {};
    endsGiven_ = 0;
    return std::thread([this, watch = std::move(watch)] {
      watch();
      std::lock_guard lock(s_.mutex);
      s_.watchReturned = true;
      s_.changed.notify_all();
    });
  }
  std::vector<Key> nextKeys(bool& ended) override {
    std::unique_lock lock(s_.mutex);
    if (s_.batches.empty()) {
      ++s_.waitsWithNothing;
      s_.changed.notify_all();
    }
    s_.changed.wait(lock,
                    [&] { return !s_.batches.empty() || s_.gone || s_.woken; });
    if (!s_.batches.empty()) {
      std::vector<Key> keys = std::move(s_.batches.front());
      s_.batches.pop_front();
      return keys;
    }
    // A watcher that asked again after the end would ask for ever.
    EXPECT_EQ(endsGiven_++, 0);
    ended = true;
    return {};
  }
  void wake() override {
    std::lock_guard lock(s_.mutex);
    s_.woken = true;
    s_.changed.notify_all();
  }
  void stopped() override { ++s_.stops; }
  void discardTypeAhead() override { ++s_.discards; }

 private:
  Shared& s_;
  int endsGiven_ = 0;
};

class KeyboardWatcherTest : public testing::Test {
 protected:
  void TearDown() override {
    breakPending.store(false);
    pausePending.store(false);
  }

  // Hands the keys over and returns once the watcher has acted on them
  // all and waits for more.
  void type(std::vector<Key> keys) {
    std::unique_lock lock(shared_.mutex);
    const int waited = shared_.waitsWithNothing;
    shared_.batches.push_back(std::move(keys));
    shared_.changed.notify_all();
    shared_.changed.wait(lock,
                         [&] { return shared_.waitsWithNothing > waited; });
  }

  FakeKeyboard::Shared shared_;
  KeyboardWatcher watcher_{std::make_unique<FakeKeyboard>(shared_)};
};

TEST_F(KeyboardWatcherTest, TurnsTheBreakAndPauseKeysIntoTheRequests) {
  watcher_.start();
  ASSERT_TRUE(watcher_.running());
  type({Key{KeyKind::kCharacter, 'A'}});
  EXPECT_FALSE(pausePending.load());
  EXPECT_FALSE(breakPending.load());
  type({Key{KeyKind::kPause, 19}});
  EXPECT_TRUE(pausePending.load());
  // Ins leaves the pause; any other key ends it.
  type({Key{KeyKind::kInsert, 0}});
  EXPECT_TRUE(pausePending.load());
  type({Key{KeyKind::kBreak, 3}});
  EXPECT_FALSE(pausePending.load());
  EXPECT_FALSE(breakPending.load());
  // Two keys in one batch: both are acted on, in order.
  type({Key{KeyKind::kPause, 19}, Key{KeyKind::kCharacter, 'x'}});
  EXPECT_FALSE(pausePending.load());
  type({Key{KeyKind::kBreak, 3}});
  EXPECT_TRUE(breakPending.load());
  watcher_.stop();
  EXPECT_FALSE(watcher_.running());
  EXPECT_EQ(shared_.stops, 1);
}

TEST_F(KeyboardWatcherTest, StopEndsAWaitForKeysAndTheWatcherStartsAgain) {
  watcher_.start();
  type({});
  watcher_.stop();
  EXPECT_EQ(shared_.stops, 1);
  shared_.woken = false;
  watcher_.start();
  type({Key{KeyKind::kPause, 19}});
  EXPECT_TRUE(pausePending.load());
  watcher_.stop();
  EXPECT_EQ(shared_.stops, 2);
}

TEST_F(KeyboardWatcherTest, AKeyboardThatIsGoneEndsTheThreadByItself) {
  watcher_.start();
  type({});
  {
    std::unique_lock lock(shared_.mutex);
    shared_.gone = true;
    shared_.changed.notify_all();
    shared_.changed.wait(lock, [&] { return shared_.watchReturned; });
  }
  EXPECT_FALSE(shared_.woken);
  watcher_.stop();
  EXPECT_EQ(shared_.stops, 1);
}

TEST_F(KeyboardWatcherTest, WithoutAThreadNothingRunsAndStopDoesNothing) {
  shared_.threadGiven = false;
  watcher_.start();
  EXPECT_FALSE(watcher_.running());
  watcher_.stop();
  EXPECT_FALSE(shared_.woken);
  EXPECT_EQ(shared_.stops, 0);
  watcher_.discardTypeAhead();
  EXPECT_EQ(shared_.discards, 1);
}

}  // namespace
}  // namespace drvlib::console
