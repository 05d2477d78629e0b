#include "files/host_errors.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace drvlib::files {
namespace {

// The Linux build's reports keep the C library's words for every error
// number, named or not.
TEST(HostErrorsPosix, WordsAreTheCLibrarys) {
  for (int error = 1; error < 300; ++error) {
    EXPECT_EQ(hostErrorText(error), std::string(std::strerror(error))) << error;
  }
}

}  // namespace
}  // namespace drvlib::files
