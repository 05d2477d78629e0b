/*
 * Takes one Guard through a fixed sequence: empty, two files guarded, an unguarded file let
 * through, two refusals, and the cause forgotten. The steps share that object, so each expectation
 * on the cause depends on the refusals before it.
 */
#include "files/guard.hpp"

#include <gtest/gtest.h>

#include "support/failure_of.hpp"

namespace drvlib::files {
namespace {

TEST(Guard, RefusesOnlyAGuardedFileAndKeepsItsFirstCause) {
  Guard guard;
  const FileIdentity library{1, 7};
  const FileIdentity listing{1, 8};
  // Has the inode of `library` on another device, so a match on the inode alone would fail here.
  const FileIdentity other{2, 7};
  EXPECT_FALSE(guard.guardsAny());
  guard.guard(library);
  guard.guard(listing, "is also the listing");
  guard.guard(listing, "a later cause");
  EXPECT_TRUE(guard.guardsAny());
  EXPECT_FALSE(guard.isGuarded(other));

  EXPECT_FALSE(testkit::failureOf(
      [&] { guard.refuseIfGuarded(other, Step::kOpenListing); }));
  EXPECT_EQ(guard.refusalCause(), "");

  const auto refused = testkit::failureOf(
      [&] { guard.refuseIfGuarded(listing, Step::kOpenListing); });
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->failureCode, FailureCode::kPermissionDenied);
  EXPECT_EQ(refused->step, Step::kOpenListing);
  EXPECT_EQ(guard.refusalCause(), "is also the listing");

  // A later refusal replaces the cause kept from the one before.
  EXPECT_TRUE(testkit::failureOf(
      [&] { guard.refuseIfGuarded(library, Step::kOpenListing); }));
  EXPECT_EQ(guard.refusalCause(), "is a library being read; not overwritten");
  guard.forgetRefusalCause();
  EXPECT_EQ(guard.refusalCause(), "");
}

}  // namespace
}  // namespace drvlib::files
