// The Quotex session of the shown main window against the fake Quotex: a dropped socket is shown
// down at once and comes back on the supervisor's rounds, and a session token the site stopped
// accepting is replaced by a fresh sign-in in the round that finds it refused.
#include <gtest/gtest.h>

#include <QLabel>

#include "startup_fixture.h"
#include "terminal/supervisor.h"

namespace testsupport {
namespace {

using nlohmann::json;

class QuotexSessionTest : public StartupWithQuotexTest {
 protected:
  void SetUp() override {
    StartupWithQuotexTest::SetUp();
    supervisor::SetWaitDivisorForTests(10);
    quotex_->Configure({{"sessionToken", "qx-session-7f3a"}});
    Build();
    StoreLogin("user@example.com", "service-secret");
    StoreAccount({"31415926", "Quotex", "Demo", true, "31415926", "trader@example.com", "secret"},
                 "user@example.com");
    ShowAndSettle();
  }
  void TearDown() override {
    StartupWithQuotexTest::TearDown();
    quotex_->Configure({{"sessionToken", "qx-session-7f3a"}});
    supervisor::SetWaitDivisorForTests(1);
  }

  QString Status() const { return window_->ConnectionLabel->text(); }
  QString Price() const { return window_->PriceLabel->text(); }
  // The session is up and its prices reach the price label.
  bool Live() const {
    return PumpUntil(
        [this] { return myclass->BrokerConnected && Status() == "Connected" && !Price().isEmpty(); },
        std::chrono::seconds(30));
  }
};

TEST_F(QuotexSessionTest, ADroppedSocketIsShownDownAtOnceAndComesBack) {
  ASSERT_TRUE(Live());
  for (int drop = 0; drop < 2; ++drop) {
    SCOPED_TRACE(drop);
    quotex_->DropSockets();
    // The status and the price change together with the flag the order buttons read; the
    // supervisor's next open only starts after a pause, which this wait does not need.
    EXPECT_TRUE(PumpUntil(
        [this] { return !myclass->BrokerConnected && Status() == "Disconnected" && Price().isEmpty(); },
        std::chrono::seconds(30)));
    EXPECT_TRUE(Live()) << "the supervisor did not bring the session back";
  }
}

TEST_F(QuotexSessionTest, ASessionTheSiteNoLongerAcceptsIsReplacedInTheRoundThatFindsIt) {
  ASSERT_TRUE(Live());
  quotex_->Configure({{"sessionToken", "qx-renewed"}});
  quotex_->DropSockets();
  ASSERT_TRUE(PumpUntil([] { return !myclass->BrokerConnected; }, std::chrono::seconds(30)));
  ASSERT_TRUE(Live());
  // The refused token did not hold the round for the whole wait for the ready list: the fresh
  // sign-in followed at once, before any time-out.
  EXPECT_FALSE(Logged("Authorize request timed out"));
  const json seen = quotex_->State()["authorizations"];
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[seen.size() - 2], json({{"session", "qx-session-7f3a"}, {"account", nullptr}}));
  EXPECT_EQ(seen.back(), json({{"session", "qx-renewed"}, {"account", "trader@example.com"}}));
  EXPECT_TRUE(
      Logged("Quotex did not accept the session of account id: trader@example.com. The next attempt signs in "
             "again"));
}

}  // namespace
}  // namespace testsupport
