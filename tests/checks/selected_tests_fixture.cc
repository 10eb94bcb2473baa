// The tests that the check of selected tests is tried on: one passes, one
// fails.
#include <gtest/gtest.h>

TEST(Fixture, Passes) {}

TEST(Fixture, Fails) {
  FAIL() << "as the check's own test needs";
}
