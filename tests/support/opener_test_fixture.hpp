// The fixture of the opener's tests: drive C: in the test's directory, with
// CON and SCRN: writing to a pipe the test reads.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "files/host_files_posix.hpp"
#include "files/opener.hpp"
#include "support/child_process.hpp"
#include "support/failure_of.hpp"
#include "support/faulty_host_files.hpp"
#include "support/temp_dir.hpp"

namespace drvlib::files {

namespace fs = std::filesystem;

using testkit::FaultyHostFiles;
using testkit::HostCall;
using testkit::kEveryCall;

class FileAccessTest : public testkit::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // screen() reads until the pipe is empty, and the fixture keeps the write end open itself, so
    // a blocking read would wait forever instead of ending the loop.
    ASSERT_EQ(::fcntl(screen_.readEnd(), F_SETFL, O_NONBLOCK), 0);
  }

  FileSystem fileSystem(HostFiles& host, unsigned width = 80) {
    // Both sinks share one pipe, so what the two devices write arrives in the order written. The
    // width is captured by value because the lambda outlives this call.
    return FileSystem(host, rootFd(),
                      DeviceSinks{screen_.writeEnd(), screen_.writeEnd(),
                                  [width] { return width; }});
  }
  std::string screen() {
    std::string out;
    char block[4096];
    ssize_t n;
    // Drains the pipe: an empty one gives -1, and the next call returns only what was written
    // since.
    while ((n = ::read(screen_.readEnd(), block, sizeof block)) > 0) {
      out.append(block, static_cast<std::size_t>(n));
    }
    return out;
  }
  static FailureCode failureOf(const std::function<void()>& action) {
    if (const auto failure = testkit::failureOf(action)) {
      return failure->failureCode;
    }
    ADD_FAILURE() << "no failure raised";
    // ADD_FAILURE does not leave the function, so some code must be returned; the test has failed
    // already, whatever this value is compared with.
    return FailureCode::kIllegalFunctionCall;
  }

  testkit::Pipe screen_;
  PosixHostFiles host_;
};

}  // namespace drvlib::files
