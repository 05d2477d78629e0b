// The stock's thread on POSIX: it takes no signal (a break, a broken pipe
// and a fatal signal reach the run's thread as before), opens the files
// into a ring in order, and sleeps once the ring is full until half of it
// has been taken, so that the two threads wake each other once per half a
// ring rather than once per file.
#include "files/unnamed_stock.hpp"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>

#include "breaks/break_check.hpp"
#include "breaks/break_check_posix.hpp"

namespace drvlib::files {

namespace {

// The most files kept ahead: enough to cover the thread's wake, few
// enough that the descriptors of a run with one library stay within the
// table a process starts with (64), which grows only by waiting for every
// other processor once a second thread runs.
constexpr int kMost = 32;
// Fewer than this is not worth a thread.
constexpr int kLeast = 4;
// The descriptors left to the run's own opens (a library at its turn, a
// directory listed, a file replaced through a temporary name), beyond those
// open when the stock starts.
constexpr long kMargin = 32;

// The descriptors the process holds now, or -1 when the host does not say.
long openDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  long count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  ::closedir(dir);
  return count - 1;  // the listing's own
}

// How deep a stock may be: half of what the descriptor limit leaves once
// the run's own margin is kept, so that no open of the run meets a limit it
// would not meet without the stock.
int depthWithinLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  const long open = openDescriptors();
  if (open < 0) return 0;
  long depth = kMost;
  if (limit.rlim_cur != RLIM_INFINITY) {
    const long soft = static_cast<long>(
        std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(1) << 30));
    depth = std::min<long>(kMost, (soft - open - kMargin) / 2);
  }
  return depth >= kLeast ? static_cast<int>(depth) : 0;
}

// One opening: the descriptor, or none and its errno.
struct Made {
  int fd = -1;
  int error = 0;
};

}  // namespace

struct UnnamedStock::State {
  int dirFd = -1;
  int depth = 0;  // 0: opened in turn
  std::mutex mutex;
  std::condition_variable taken;  // the thread waits for room
  std::condition_variable made;   // the run waits for a file
  std::array<Made, kMost> ring{};
  std::size_t madeCount = 0;
  std::size_t takenCount = 0;
  bool stopping = false;
  std::thread worker;

  // The files kept ahead now: a few at first, twice as many at each
  // refill up to the depth, so that a call of a few files opens few more
  // than it takes.
  std::size_t fill = kLeast;

  std::size_t ahead() const { return madeCount - takenCount; }
  std::size_t lowWater() const { return fill / 2; }

  void work(Opener open) {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (ahead() >= fill) {
        taken.wait(lock, [this] { return stopping || ahead() <= lowWater(); });
        fill = std::min(fill * 2, static_cast<std::size_t>(depth));
      }
      if (stopping) break;
      lock.unlock();
      Made one;
      do {
        one.fd = open(dirFd);
      } while (one.fd < 0 && errno == EINTR);
      if (one.fd < 0) one.error = errno;
      lock.lock();
      ring[madeCount % ring.size()] = one;
      ++madeCount;
      made.notify_one();
      // A refusal is the last file: the one after it starts again.
      if (one.fd < 0) return;
    }
  }

  // Stops and joins the thread, and closes what was never taken.
  void stop() noexcept {
    if (worker.joinable()) {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
      }
      taken.notify_one();
      worker.join();
    }
    for (; takenCount < madeCount; ++takenCount) {
      const Made& left = ring[takenCount % ring.size()];
      if (left.fd >= 0) ::close(left.fd);
    }
    dirFd = -1;
    depth = 0;
    fill = kLeast;
    madeCount = 0;
    takenCount = 0;
    stopping = false;
  }
};

UnnamedStock::UnnamedStock(Opener open)
    : open_(open), state_(std::make_unique<State>()) {}

UnnamedStock::~UnnamedStock() { state_->stop(); }

int UnnamedStock::take(int dirFd) {
  State& state = *state_;
  if (state.dirFd < 0) {
    state.dirFd = dirFd;
    state.depth = depthWithinLimit();
    if (state.depth > 0) {
      const Opener open = open_;
      try {
        state.worker =
            threadWithoutSignals([&state, open] { state.work(open); });
      } catch (const std::system_error&) {
        state.depth = 0;  // no thread to be had: each file in its turn
      }
    }
  }
  if (state.dirFd != dirFd || state.depth == 0) return open_(dirFd);
  Made one;
  {
    std::unique_lock<std::mutex> lock(state.mutex);
    while (state.ahead() == 0) {
      // A file system that holds the open up: a break that has waited too
      // long ends the wait, as it ends a blocked call.
      constexpr std::chrono::milliseconds kBreakLook{50};
      if (state.made.wait_for(lock, kBreakLook) == std::cv_status::timeout) {
        lock.unlock();
        breakIfGivenUp();
        lock.lock();
      }
    }
    one = state.ring[state.takenCount % state.ring.size()];
    ++state.takenCount;
    if (state.ahead() <= state.lowWater()) state.taken.notify_one();
  }
  if (one.fd >= 0) return one.fd;
  // The refusal: the thread has ended with it.
  state.stop();
  errno = one.error;
  return -1;
}

void UnnamedStock::end(int dirFd) {
  if (state_->dirFd == dirFd) state_->stop();
}

int UnnamedStock::depth(int dirFd) const {
  return state_->dirFd == dirFd ? state_->depth : 0;
}

}  // namespace drvlib::files
