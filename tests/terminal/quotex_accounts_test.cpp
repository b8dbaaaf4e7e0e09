// Two Quotex accounts of different e-mails in the real window against the fake Quotex: each one
// chosen with its "Login" button signs in with its own e-mail and authorizes the socket with its
// own session.
#include <gtest/gtest.h>

#include <QTest>

#include "brokers/quotex_waits.h"
#include "startup_fixture.h"
#include "terminal/supervisor.h"

namespace testsupport {
namespace {

using nlohmann::json;

class QuotexAccountsTest : public StartupWithQuotexTest {
 protected:
  void SetUp() override {
    StartupWithQuotexTest::SetUp();
    supervisor::SetWaitDivisorForTests(10);
    quotex::SetWaitDivisorForTests(10);
    quotex_->Configure({{"accounts", json::array({{{"email", "second@example.com"},
                                                   {"password", "other"},
                                                   {"sessionToken", "qx-second"},
                                                   {"userId", "27182818"},
                                                   {"currencyCode", "USD"}}})}});
    Build();
    StoreLogin("user@example.com", "service-secret");
    StoreAccount({"31415926", "Quotex", "Demo", true, "31415926", "trader@example.com", "secret"},
                 "user@example.com");
    StoreAccount({"27182818", "Quotex", "Demo", false, "27182818", "second@example.com", "other"},
                 "user@example.com");
    ShowAndSettle();
    ASSERT_EQ(window_->ListView1->count(), 2);
  }
  void TearDown() override {
    StartupWithQuotexTest::TearDown();
    quotex::SetWaitDivisorForTests(1);
    supervisor::SetWaitDivisorForTests(1);
  }

  void ClickLogin(int row) { QTest::mouseClick(AccountLoginButton(row), Qt::LeftButton); }

  // The socket authorizations the fake Quotex received, once there are count of them (the UI
  // thread served meanwhile, as the sign-in and the socket hand work to it).
  static json Authorizations(std::size_t count) {
    json seen = json::array();
    PumpUntil(
        [&] {
          seen = quotex_->State()["authorizations"];
          return seen.size() >= count;
        },
        std::chrono::seconds(30));
    return seen;
  }
};

TEST_F(QuotexAccountsTest, EachAccountSignsInWithItsOwnEmailAndSession) {
  ASSERT_EQ(Authorizations(1).size(), 1u);

  ClickLogin(1);
  json seen = Authorizations(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], json({{"session", "qx-second"}, {"account", "second@example.com"}}));
  EXPECT_TRUE(PumpUntil([] { return myclass->BrokerConnected.load(); }));
  EXPECT_EQ(myclass->BrokerToken.Get(), "27182818");

  ClickLogin(0);
  seen = Authorizations(3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2], json({{"session", "qx-session-7f3a"}, {"account", "trader@example.com"}}));
  EXPECT_TRUE(PumpUntil([] { return myclass->BrokerConnected.load(); }));
  EXPECT_EQ(quotex_->State()["signedIn"],
            json({"trader@example.com", "second@example.com", "trader@example.com"}));
}

}  // namespace
}  // namespace testsupport
