// A test program for the harness's own check (check_suite_set_up.cmake), run apart from the
// suite: a suite whose set-up fails as one does whose peer cannot start, and a test that skips
// itself on purpose.
#include <gtest/gtest.h>

namespace {

class PeerThatCannotStart : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { FAIL() << "the probe's peer could not start"; }
};

TEST_F(PeerThatCannotStart, NeedsThePeer) {
  SUCCEED();
}

TEST(SkippedOnPurpose, SaysWhy) {
  GTEST_SKIP() << "the probe skips this test on purpose";
}

}  // namespace
