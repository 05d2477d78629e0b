// The failure a piece of the run raised, caught for the test to look at: one
// catcher in place of a try block per test.
#pragma once

#include <optional>
#include <utility>

#include "failure/failure.hpp"

namespace drvlib::testkit {

// The RunFailure `action` raised; nothing when it completed.
template <typename Action>
std::optional<RunFailure> failureOf(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const RunFailure& failure) {
    return failure;
  }
  return std::nullopt;
}

}  // namespace drvlib::testkit
