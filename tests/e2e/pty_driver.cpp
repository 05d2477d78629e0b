/*
 * Runs a program on a pseudo-terminal of its own, types at it and collects what it writes. The
 * constructor forks the child and holds it at a pipe until the terminal's settings are recorded,
 * then lets it exec. No thread reads in the background: bytes move only while pump() polls, which
 * the waits and a blocked write do for the caller. Terminal bytes go both to a raw string and to a
 * screen model, piped output and errors to strings of their own. The child is reaped in running(),
 * which keeps its exit status, or killed and reaped on destruction.
 */
#include "e2e/pty_driver.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "support/child_process.hpp"

#ifndef DRVLIB_BINARY
#error "DRVLIB_BINARY must name the built drvlib"
#endif

namespace drvlib::testkit {

namespace {

using Clock = std::chrono::steady_clock;

// Reads errno at the call, so nothing that may change errno can come between the failed call and
// this one.
[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// The descriptor is left at -1, so closing twice is harmless and pump() passes over it.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// readInto() reads until read() has nothing left; on a blocking descriptor that last read would
// hang.
void setNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    fail("fcntl");
  }
}

// Never negative, since poll() takes a negative timeout as "wait for ever". Part milliseconds are
// cut off: 0.4 ms left gives 0, a poll that returns at once.
int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// A write to a pipe whose reader is gone must fail with EPIPE, not end the
// test binary.
void ignoreBrokenPipes() {
  static const bool done = [] {
    ::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

}  // namespace

TerminalSettings TerminalSettings::of(const termios& mode) {
  TerminalSettings settings;
  settings.inputFlags = mode.c_iflag;
  settings.outputFlags = mode.c_oflag;
  settings.localFlags = mode.c_lflag;
  settings.controlFlags = mode.c_cflag;
  std::copy(std::begin(mode.c_cc), std::end(mode.c_cc),
            settings.controlChars.begin());
  return settings;
}

void PrintTo(const TerminalSettings& settings, std::ostream* out) {
  // Long enough for the longest text: 35 fixed characters, four octal numbers of at most 12 and
  // the final zero make 84.
  char text[96];
  std::snprintf(text, sizeof text,
                "{iflag %#o, oflag %#o, lflag %#o, cflag %#o, cc",
                static_cast<unsigned>(settings.inputFlags),
                static_cast<unsigned>(settings.outputFlags),
                static_cast<unsigned>(settings.localFlags),
                static_cast<unsigned>(settings.controlFlags));
  *out << text;
  // cc_t is a character type: without the conversion a value of 3 would go out as a raw control
  // byte, not as "3".
  for (const cc_t c : settings.controlChars) *out << ' ' << unsigned{c};
  *out << '}';
}

// --- PtyDriver --------------------------------------------------------------

PtyDriver::PtyDriver(const std::filesystem::path& directory, PtyOptions options)
    : options_(options), model_(options.columns) {
  ignoreBrokenPipes();
  testkit::Pipe go;
  std::optional<testkit::Pipe> input;
  std::optional<testkit::Pipe> output;
  if (options_.inputPipe) input.emplace();
  if (options_.outputPipe) output.emplace();
  testkit::Pipe error;
  const std::string workDir = directory.string();
  const bool drvlib = options_.program.empty();
  const char* binary = drvlib ? DRVLIB_BINARY : options_.program.c_str();

  // The argument and environment vectors are made before the fork: the
  // child only execs.
  std::vector<char*> argv{const_cast<char*>(binary)};
  for (const std::string& argument : options_.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  // Used only for a program named in the options; drvlib itself inherits the environment of the
  // test.
  std::vector<char*> envp;
  for (const std::string& variable : options_.environment) {
    envp.push_back(const_cast<char*>(variable.c_str()));
  }
  envp.push_back(nullptr);

  winsize size{};
  size.ws_col = options_.columns;
  size.ws_row = options_.rows;
  // No termios is given: the pty starts with the system's default settings,
  // canonical input and echo on, as a fresh terminal window has them.
  pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) fail("forkpty");
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec. The slave end is
    // already the controlling terminal and fds 0, 1 and 2.
    ::close(go.writeEnd());
    char ready = 0;
    // Waits for the parent's start byte. If the parent's setup fails, release() kills the child
    // while it is still here.
    while (::read(go.readEnd(), &ready, 1) < 0 && errno == EINTR) {
    }
    if (input && ::dup2(input->readEnd(), STDIN_FILENO) < 0) ::_exit(126);
    if (output && ::dup2(output->writeEnd(), STDOUT_FILENO) < 0) {
      ::_exit(126);
    }
    // Another program keeps its standard error on the terminal, so its messages appear on the
    // screen and error_ stays empty.
    if (drvlib && ::dup2(error.writeEnd(), STDERR_FILENO) < 0) ::_exit(126);
    if (::chdir(workDir.c_str()) != 0) ::_exit(126);
    // An ignored signal and a blocked mask both survive exec, so the SIGPIPE setting made for the
    // test must be undone here.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(SIGPIPE, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (drvlib) {
      ::execv(binary, argv.data());
    } else {
      ::execve(binary, argv.data(), envp.data());
    }
    ::_exit(127);
  }

  go.closeReadEnd();
  inputWrite_ = input ? input->releaseWriteEnd() : -1;
  outputRead_ = output ? output->releaseReadEnd() : -1;
  errorRead_ = error.releaseReadEnd();
  // The parent must drop its copies of the child's ends: while it held a write end, the output
  // pipe would never reach its end.
  input.reset();
  output.reset();
  error.closeWriteEnd();

  try {
    // The test's own hold on the slave: the settings stay readable after
    // the program has closed its ends, and the master never reads as hung
    // up.
    char slaveName[128];
    if (::ptsname_r(master_, slaveName, sizeof slaveName) != 0) {
      fail("ptsname");
    }
    // O_NOCTTY keeps this terminal from becoming the test's own controlling terminal.
    slave_ = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) fail("open slave");
    termios mode{};
    if (::tcgetattr(slave_, &mode) != 0) fail("tcgetattr");
    before_ = TerminalSettings::of(mode);
    setNonBlocking(master_);
    if (outputRead_ >= 0) setNonBlocking(outputRead_);
    setNonBlocking(errorRead_);
  } catch (...) {
    // No destructor runs for a constructor that throws.
    release();
    throw;
  }
  // The child runs drvlib only now that the settings before the run are
  // known.
  const char start = 1;
  while (::write(go.writeEnd(), &start, 1) < 0 && errno == EINTR) {
  }
  go.closeWriteEnd();
}

PtyDriver::~PtyDriver() { release(); }

void PtyDriver::release() {
  // running() comes first: it reaps a child that has already ended, whose process number may since
  // belong to another process.
  if (pid_ > 0 && running()) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    exitStatus_ = 128 + SIGKILL;
  }
  closeFd(inputWrite_);
  closeFd(outputRead_);
  closeFd(errorRead_);
  closeFd(slave_);
  closeFd(master_);
}

const std::string& PtyDriver::output() const {
  return options_.outputPipe ? output_ : screen_;
}

// Drains the descriptor and tells whether any bytes came. The target string decides the rest: only
// screen bytes feed the model, and only a pipe is closed at its end, which sets the member behind
// fd to -1 so that pump() stops polling it.
bool PtyDriver::readInto(int& fd, std::string& into) {
  bool got = false;
  char block[4096];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      into.append(block, static_cast<std::size_t>(n));
      if (&into == &screen_) {
        model_.feed(std::string_view(block, static_cast<std::size_t>(n)));
      }
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && &into != &screen_) closeFd(fd);  // the writer is gone
    return got;
  }
}

bool PtyDriver::pump(int timeoutMs) {
  pollfd fds[3];
  int* owners[3];
  std::string* targets[3];
  nfds_t count = 0;
  auto add = [&](int& fd, std::string& target) {
    if (fd < 0) return;
    fds[count] = {fd, POLLIN, 0};
    owners[count] = &fd;
    targets[count] = &target;
    ++count;
  };
  add(master_, screen_);
  add(outputRead_, output_);
  add(errorRead_, error_);
  const int ready = ::poll(fds, count, timeoutMs);
  // A timeout and an interrupted poll both count as "nothing came"; the waits go by their own
  // deadlines.
  if (ready <= 0) return false;
  bool got = false;
  for (nfds_t i = 0; i < count; ++i) {
    // readInto() stands left of the ||, so each ready stream is read even when an earlier one gave
    // bytes.
    if (fds[i].revents != 0) got = readInto(*owners[i], *targets[i]) || got;
  }
  return got;
}

void PtyDriver::writeAll(int fd, std::string_view bytes) {
  if (fd < 0) throw std::logic_error("no such stream to write to");
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) fail("write");
    // Full: keep reading the screen so that the program is never stuck
    // writing to it while we are stuck writing to it.
    pump(5);
  }
}

// The terminal treats these bytes as typed: depending on its settings it echoes them, gathers them
// into lines or turns a control character into a signal.
void PtyDriver::sendKeys(std::string_view bytes) { writeAll(master_, bytes); }

void PtyDriver::sendInput(std::string_view bytes) {
  writeAll(inputWrite_, bytes);
}

// The program meets end of file once it has read what is still in the pipe; a later sendInput()
// throws.
void PtyDriver::closeInput() { closeFd(inputWrite_); }

void PtyDriver::signal(int signalNumber) {
  if (running()) ::kill(pid_, signalNumber);
}

bool PtyDriver::waitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    // Tested after the condition, so even a zero timeout checks once, and bytes from the last pump
    // still count.
    if (Clock::now() >= deadline) return false;
    // At most 2 ms at a time, because a condition such as an exit or a change of terminal mode may
    // come true without any output.
    pump(std::min(2, remainingMs(deadline)));
  }
}

void PtyDriver::pumpFor(std::chrono::milliseconds duration) {
  const auto deadline = Clock::now() + duration;
  while (Clock::now() < deadline) pump(remainingMs(deadline));
}

::testing::AssertionResult PtyDriver::waitForText(
    const std::string& stream, std::size_t& seen, std::string_view text,
    std::chrono::milliseconds timeout, const char* where) {
  std::size_t found = std::string::npos;
  waitUntil(
      [&] {
        // The search starts behind the previous match: text of 4 bytes found at 10 moves seen to
        // 14, so waiting for the same text again needs a second appearance. A failed wait leaves
        // seen alone.
        found = stream.find(text, seen);
        return found != std::string::npos;
      },
      timeout);
  if (found != std::string::npos) {
    seen = found + text.size();
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "\"" << visible(text) << "\" did not appear in " << where
         << " after byte " << seen << "; it holds:\n"
         << visible(stream) << "\nthe screen shows:\n"
         << model_.text();
}

::testing::AssertionResult PtyDriver::waitForScreen(
    std::string_view text, std::chrono::milliseconds timeout) {
  return waitForText(screen_, screenSeen_, text, timeout, "the screen");
}

::testing::AssertionResult PtyDriver::waitForOutput(
    std::string_view text, std::chrono::milliseconds timeout) {
  // Without a pipe both waits share one position on the screen, so each continues where the other
  // stopped.
  if (!options_.outputPipe) return waitForScreen(text, timeout);
  return waitForText(output_, outputSeen_, text, timeout, "standard output");
}

bool PtyDriver::running() {
  // waitpid() reports an ended child only once, so the kept status answers later calls.
  if (exitStatus_) return false;
  int status = 0;
  pid_t done;
  do {
    done = ::waitpid(pid_, &status, WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done != pid_) return true;
  // An end by signal is given as a shell gives it: SIGTERM, 15, becomes 143.
  exitStatus_ =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return false;
}

std::optional<int> PtyDriver::waitForExit(std::chrono::milliseconds timeout) {
  // On a timeout the program is left running.
  if (!waitUntil([this] { return !running(); }, timeout)) return std::nullopt;
  // The terminal hands on the last bytes a moment after the writer is gone:
  // read until nothing more comes for a while.
  while (pump(100)) {
  }
  return exitStatus_;
}

TerminalSettings PtyDriver::settingsNow() const {
  termios mode{};
  if (::tcgetattr(slave_, &mode) != 0) fail("tcgetattr");
  return TerminalSettings::of(mode);
}

bool PtyDriver::keyMode() const {
  return (settingsNow().localFlags & ICANON) == 0;
}

// Counts input the program has not read yet; in canonical mode Linux counts finished lines only.
std::size_t PtyDriver::unreadKeys() const {
  int count = 0;
  if (::ioctl(slave_, FIONREAD, &count) != 0) fail("FIONREAD");
  return static_cast<std::size_t>(count);
}

}  // namespace drvlib::testkit
