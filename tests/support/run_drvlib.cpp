#include "support/run_drvlib.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <system_error>

#include "run/dialogue.hpp"
#include "support/child_process.hpp"

#ifndef DRVLIB_BINARY
#error "DRVLIB_BINARY must name the built drvlib"
#endif

namespace drvlib::testkit {

namespace {

// A run that has not ended by then is taken to be waiting for something that
// never comes (a key, more input).
constexpr auto kRunTimeLimit = std::chrono::seconds(30);

using testkit::Pipe;

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void execChild(const char* directory, const Pipe& in,
                            const Pipe& out, const Pipe& err,
                            const RunOptions& options, int binaryFd,
                            char* const* argv) {
  // A new session has no controlling terminal, so /dev/tty cannot be opened
  // and the program takes standard output for its screen.
  if (::setsid() < 0) ::_exit(126);
  if (::dup2(in.readEnd(), STDIN_FILENO) < 0 ||
      ::dup2(out.writeEnd(), STDOUT_FILENO) < 0 ||
      ::dup2(err.writeEnd(), STDERR_FILENO) < 0) {
    ::_exit(126);
  }
  if (options.standardOutput == StandardOutput::kClosed) {
    ::close(STDOUT_FILENO);
  }
  if (options.ordinaryUser && ::geteuid() == 0) {
    constexpr uid_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
        ::setuid(kNobody) != 0) {
      ::_exit(126);
    }
  }
  if (::chdir(directory) != 0) ::_exit(126);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(SIGPIPE, &standard, nullptr);
  if (options.fileSizeLimit) {
    const struct rlimit limit {
      *options.fileSizeLimit, *options.fileSizeLimit
    };
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  if (binaryFd >= 0) {
    ::fexecve(binaryFd, argv, environ);
  } else {
    ::execv(DRVLIB_BINARY, argv);
  }
  ::_exit(127);
}

}  // namespace

RunResult runDrvlib(const std::filesystem::path& directory,
                    std::string_view input, const RunOptions& options) {
  const std::string directoryText = directory.string();
  Pipe in;
  Pipe out;
  Pipe err;
  // The argument vector is made before the fork: the child only execs.
  std::vector<char*> argv{const_cast<char*>(DRVLIB_BINARY)};
  for (const std::string& argument : options.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  // The ordinary user may not reach the build folder (a checkout in a
  // private directory): the program is opened while the tests may still
  // reach it, and started by its descriptor.
  const int binary = options.ordinaryUser && ::geteuid() == 0
                         ? ::open(DRVLIB_BINARY, O_RDONLY | O_CLOEXEC)
                         : -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    execChild(directoryText.c_str(), in, out, err, options, binary,
              argv.data());
  }
  const int forkError = errno;
  if (binary >= 0) ::close(binary);
  if (pid < 0) {
    throw std::system_error(forkError, std::generic_category(), "fork");
  }
  in.closeReadEnd();
  out.closeWriteEnd();
  err.closeWriteEnd();
  if (options.standardOutput != StandardOutput::kPipe) out.closeReadEnd();
  // The program may end without reading all of its input; a write to the
  // closed pipe must then fail with EPIPE rather than kill the tests.
  ::fcntl(in.writeEnd(), F_SETFL, ::fcntl(in.writeEnd(), F_GETFL) | O_NONBLOCK);
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &previous);

  RunResult result;
  std::size_t written = 0;
  if (input.empty()) in.closeWriteEnd();
  const auto deadline = std::chrono::steady_clock::now() + kRunTimeLimit;
  while (out.readEnd() >= 0 || err.readEnd() >= 0) {
    pollfd fds[3];
    nfds_t count = 0;
    auto watch = [&fds, &count](int fd, short events) {
      if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
    };
    watch(out.readEnd(), POLLIN);
    watch(err.readEnd(), POLLIN);
    watch(in.writeEnd(), POLLOUT);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    const int ready = ::poll(fds, count, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; ready > 0 && i < count; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in.writeEnd()) {
        const ssize_t n = ::write(in.writeEnd(), input.data() + written,
                                  input.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if (n < 0 && errno != EAGAIN && errno != EINTR) in.closeWriteEnd();
        if (written == input.size()) in.closeWriteEnd();
        continue;
      }
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      std::string& sink =
          fds[i].fd == out.readEnd() ? result.output : result.errorOutput;
      if (n > 0) {
        sink.append(buffer, static_cast<std::size_t>(n));
      } else if (fds[i].fd == out.readEnd()) {
        out.closeReadEnd();
      } else {
        err.closeReadEnd();
      }
    }
  }
  in.closeWriteEnd();
  out.closeReadEnd();
  err.closeReadEnd();
  ::sigaction(SIGPIPE, &previous, nullptr);

  result.exitStatus = testkit::waitForChild(pid);
  return result;
}

std::string reportLine(std::string_view message) {
  std::string line = "\r\n";
  line += message;
  line += " in line No line number in module QZ       at address ####:####\r\n";
  return line;
}

namespace {
const std::regex& locationPattern() {
  static const std::regex pattern(" at address ([0-9A-F]{4}:[0-9A-F]{4})\r\n");
  return pattern;
}
}  // namespace

std::string maskLocations(const std::string& output) {
  return std::regex_replace(output, locationPattern(),
                            " at address ####:####\r\n");
}

std::vector<std::string> reportLocations(const std::string& output) {
  std::vector<std::string> locations;
  for (auto it = std::sregex_iterator(output.begin(), output.end(),
                                      locationPattern());
       it != std::sregex_iterator(); ++it) {
    locations.push_back((*it)[1].str());
  }
  return locations;
}

}  // namespace drvlib::testkit
