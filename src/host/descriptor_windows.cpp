#include <io.h>

#include "host/descriptor.hpp"

namespace drvlib::host {

namespace {

// Each descriptor of the C library owns one Windows handle; its close
// closes the handle.
class WindowsCloser final : public DescriptorCloser {
 public:
  int close(int fd) override { return _close(fd); }
};

}  // namespace

DescriptorCloser& nativeCloser() {
  static WindowsCloser closer;
  return closer;
}

}  // namespace drvlib::host
