// Small helpers that the table-driven tests share: the name of a table row
// for gtest, and the listing's number field as the tests expect it.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace drvlib::testkit {

// Names a parameterised case after its row's `name` member.
template <typename Row>
std::string rowName(const ::testing::TestParamInfo<Row>& info) {
  return info.param.name;
}

// The number field of a listing line: three places, right-aligned; a wider
// number gets a "%" in front and pushes the line to the right. For the tests
// of thousands of lines whose subject is something else (a long run, a
// fault); the field's own bytes are written out in the listings' tests.
inline std::string numberField(int n) {
  const std::string digits = std::to_string(n);
  if (digits.size() > 3) return "%" + digits;
  return std::string(3 - digits.size(), ' ') + digits;
}

}  // namespace drvlib::testkit
