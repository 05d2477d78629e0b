// The runner on POSIX: fork and exec, the child in a session of its own. The
// program is the Linux build, or, when DRVLIB_NODE_PACKAGE names an installed
// npm package, that package's command under the `node` on PATH.
#include "support/run_drvlib.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "support/child_process.hpp"
#include "support/host_departures.hpp"

#ifndef DRVLIB_BINARY
#error "DRVLIB_BINARY must name the built drvlib"
#endif

namespace drvlib::testkit {

namespace {

// A run that has not ended by then is taken to be waiting for something that
// never comes (a key, more input).
constexpr auto kRunTimeLimit = std::chrono::seconds(30);

using testkit::Pipe;

// The descriptors the child is given as 0, 1 and 2.
struct ChildStreams {
  int input = -1;
  int output = -1;
  int error = -1;
};

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void execChild(const char* directory, const ChildStreams& streams,
                            const RunOptions& options, int binaryFd,
                            const char* program, char* const* argv) {
  // A new session has no controlling terminal, so /dev/tty cannot be opened
  // and the program takes standard output for its screen.
  if (::setsid() < 0) ::_exit(126);
  if (::dup2(streams.input, STDIN_FILENO) < 0 ||
      ::dup2(streams.output, STDOUT_FILENO) < 0 ||
      ::dup2(streams.error, STDERR_FILENO) < 0) {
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
      static_cast<rlim_t>(*options.fileSizeLimit),
          static_cast<rlim_t>(*options.fileSizeLimit)
    };
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
  }
  if (binaryFd >= 0) {
    ::fexecve(binaryFd, argv, environ);
  } else {
    ::execv(program, argv);
  }
  ::_exit(127);
}

const char* nodePackage() {
  const char* package = std::getenv("DRVLIB_NODE_PACKAGE");
  return package != nullptr && *package != '\0' ? package : nullptr;
}

// `node` as the shell would find it on PATH.
std::string nodeProgram() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = folders.substr(start, end - start);
    std::string candidate = (folder.empty() ? "." : folder) + "/node";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  throw std::runtime_error("DRVLIB_NODE_PACKAGE is set but no node on PATH");
}

// A file the child writes to as the shell's 1<> or >> would open it.
int openGiven(const std::filesystem::path& path, bool append) {
  const int fd =
      ::open(path.c_str(),
             O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : 0), 0666);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), path.string());
  }
  return fd;
}

// Closes the descriptor it holds, if any.
struct OwnedFd {
  int fd = -1;
  OwnedFd() = default;
  explicit OwnedFd(int given) : fd(given) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() {
    if (fd >= 0) ::close(fd);
  }
};

// SIGPIPE ignored while any run is under way, the tests' own disposition
// given back when the last one ends: runs may go on in several threads.
class PipeSignalIgnored {
 public:
  PipeSignalIgnored() {
    const std::lock_guard<std::mutex> lock(mutex());
    if (runs()++ == 0) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      ::sigaction(SIGPIPE, &ignore, &previous());
    }
  }
  PipeSignalIgnored(const PipeSignalIgnored&) = delete;
  PipeSignalIgnored& operator=(const PipeSignalIgnored&) = delete;
  ~PipeSignalIgnored() {
    const std::lock_guard<std::mutex> lock(mutex());
    if (--runs() == 0) ::sigaction(SIGPIPE, &previous(), nullptr);
  }

 private:
  static std::mutex& mutex() {
    static std::mutex shared;
    return shared;
  }
  static int& runs() {
    static int count = 0;
    return count;
  }
  static struct sigaction& previous() {
    static struct sigaction saved {};
    return saved;
  }
};

}  // namespace

Host currentHost() {
  return nodePackage() != nullptr ? Host::kNode : Host::kLinux;
}

RunResult runDrvlib(const std::filesystem::path& directory,
                    std::string_view input, const RunOptions& options) {
  const std::string directoryText = directory.string();
  Pipe in;
  Pipe out;
  Pipe err;
  const bool fileInput = options.standardInput == StandardInput::kFile;
  OwnedFd inputFile;
  if (fileInput) {
    // Beside the run's directory, not in it.
    const std::string path = directoryText + ".in";
    writeFileBytes(path, input);
    inputFile.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::filesystem::remove(path);
    if (inputFile.fd < 0) {
      throw std::system_error(errno, std::generic_category(), path);
    }
  }
  const OwnedFd outputFile(options.outputFile.empty()
                               ? -1
                               : openGiven(options.outputFile, options.append));
  const OwnedFd errorFile(options.errorFile.empty()
                              ? -1
                              : openGiven(options.errorFile, options.append));
  const ChildStreams streams{
      fileInput ? inputFile.fd : in.readEnd(),
      outputFile.fd >= 0 ? outputFile.fd : out.writeEnd(),
      errorFile.fd >= 0 ? errorFile.fd : err.writeEnd()};
  // The argument vector is made before the fork: the child only execs.
  const char* package = nodePackage();
  const std::string program =
      package != nullptr ? nodeProgram() : DRVLIB_BINARY;
  const std::string script =
      package != nullptr ? std::string(package) + "/bin/drvlib.js" : "";
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  if (package != nullptr) argv.push_back(const_cast<char*>(script.c_str()));
  for (const std::string& argument : options.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  // The ordinary user may not reach the build folder (a checkout in a
  // private directory): the program is opened while the tests may still
  // reach it, and started by its descriptor.
  const int binary = options.ordinaryUser && ::geteuid() == 0
                         ? ::open(program.c_str(), O_RDONLY | O_CLOEXEC)
                         : -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    execChild(directoryText.c_str(), streams, options, binary, program.c_str(),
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
  if (options.standardOutput != StandardOutput::kPipe || outputFile.fd >= 0) {
    out.closeReadEnd();
  }
  if (errorFile.fd >= 0) err.closeReadEnd();
  // The program may end without reading all of its input; a write to the
  // closed pipe must then fail with EPIPE rather than kill the tests.
  ::fcntl(in.writeEnd(), F_SETFL, ::fcntl(in.writeEnd(), F_GETFL) | O_NONBLOCK);
  const PipeSignalIgnored ignored;

  RunResult result;
  std::size_t written = 0;
  if (input.empty() || fileInput) in.closeWriteEnd();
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

  result.exitStatus = testkit::waitForChild(pid);
  if (fileInput) {
    // The child's descriptor shared this one's file position.
    result.inputUsed = ::lseek(inputFile.fd, 0, SEEK_CUR);
  }
  return result;
}

}  // namespace drvlib::testkit
