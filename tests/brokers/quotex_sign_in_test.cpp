// The Quotex web sign-in against the fake site: the plain and the PIN road, every failure it
// reports, what reaches the site, and what the session state keeps.
#include "brokers/http_client_broker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <future>

#include "brokers/fake_quotex.h"
#include "brokers/quotex_hooks.h"
#include "core/logger.h"
#include "core/static.h"
#include "support/pump.h"
#include "ui/dispatch.h"

using nlohmann::json;

namespace {

bool Logged(const std::string& message) {
  for (const auto& entry : GundraLog->Entries)
    if (entry->Message == message && entry->Source == "Sarvelion") return true;
  return false;
}

bool LoggedContaining(const std::string& part) {
  for (const auto& entry : GundraLog->Entries)
    if (entry->Message.find(part) != std::string::npos) return true;
  return false;
}

// Signs in on a thread of its own, as the supervisor does, while the UI thread serves the PIN box.
std::shared_ptr<Result> AuthorizeOffUiThread(HttpClientBroker& broker, const std::string& email,
                                             const std::string& password) {
  // The lambda captures by reference; this is safe here because get() waits for the thread to
  // finish before the function returns. Any exception thrown by Authorize comes out of get() on
  // this thread.
  auto done = std::async(std::launch::async, [&] { return broker.Authorize(email, password); });
  // The UI thread keeps pumping while it polls the future with a zero wait. The loop is bounded at
  // 30 seconds, so a sign-in that never ends cannot hang the test forever.
  testsupport::PumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                         std::chrono::seconds(30));
  return done.get();
}

class QuotexSignInTest : public ::testing::Test {
 protected:
  // The shared state in myclass is reset before each test, so tokens left by one test never
  // satisfy the next. The hook records every notice, counts the calls, notes whether it ran on the
  // UI thread, and answers from answers_ first.
  void SetUp() override {
    // If the fake site failed to bind a port, the test stops here before any sign-in is attempted.
    ASSERT_NE(site_.Port(), 0) << "the fake Quotex did not start";
    myclass->BrokerToken = "";
    myclass->SessionToken = "";
    myclass->Currency = "USD";
    pinShown_ = 0;
    QuotexWindowHooks.ShowPinBox = [this](const std::string& notice) {
      notices_.push_back(notice);
      ++pinShown_;
      pinOnUiThread_ = ui::IsUiThread();
      // Once the queue is empty, every further call gets pinAnswer_. A PIN asked for three times
      // after one queued answer gets pinAnswer_ twice.
      if (answers_.empty()) return pinAnswer_;
      const PinBoxAnswer next = answers_.front();
      answers_.pop_front();
      return next;
    };
  }
  // The hook captures this, so it must be cleared before the fixture is destroyed.
  void TearDown() override { QuotexWindowHooks.ShowPinBox = nullptr; }

  testsupport::FakeQuotex site_;
  HttpClientBroker broker_;
  PinBoxAnswer pinAnswer_;
  // This is atomic because the hook runs on the signing-in thread while the test thread reads the
  // count.
  std::atomic<int> pinShown_{0};
  std::vector<std::string> notices_;
  // Answers given in turn before pinAnswer_.
  std::deque<PinBoxAnswer> answers_;
  std::atomic<bool> pinOnUiThread_{false};
};

// The default fake site asks for no PIN and answers with session qx-session-7f3a, user 31415926
// and currency USD.
TEST_F(QuotexSignInTest, SignsInWithoutCodeAndKeepsTheSessionForLaterCalls) {
  auto result = broker_.Authorize("trader@example.com", "secret");

  ASSERT_TRUE(result->Success) << result->Payload;
  EXPECT_TRUE(broker_.LoggedIn);
  EXPECT_EQ(myclass->SessionToken.Get(), "qx-session-7f3a");
  EXPECT_EQ(myclass->BrokerToken.Get(), "31415926");
  EXPECT_EQ(myclass->Currency.Get(), "USD");
  EXPECT_NE(result->Payload.find("qx-session-7f3a"), std::string::npos);
  EXPECT_EQ(pinShown_, 0);
  EXPECT_TRUE(Logged("Logging in Quotex account id: trader@example.com"));
  EXPECT_TRUE(Logged("Quotex logged in successfully account id: trader@example.com"));
  // LoggedContaining checks every log entry from any source, so neither the password nor the
  // session token may appear anywhere in the log.
  EXPECT_FALSE(LoggedContaining("secret"));
  EXPECT_FALSE(LoggedContaining("qx-session-7f3a"));

  // What the site received: the page fetch, then the form with the page's token and cookie.
  const json get = site_.NextJson("GET ");
  // NextJson returns the site's record of the next matching request, including lower-cased header
  // names and the parsed form fields.
  EXPECT_EQ(get["headers"]["referer"], site_.Root());
  EXPECT_EQ(get["headers"]["origin"], site_.Root());
  EXPECT_EQ(get["headers"]["upgrade-insecure-requests"], "1");
  EXPECT_EQ(get["headers"]["accept-language"], "en-US,en;q=0.9");
  EXPECT_NE(get["headers"]["user-agent"].get<std::string>().find("Edg/138.0.0.0"), std::string::npos);
  const json post = site_.NextJson("POST ");
  EXPECT_EQ(post["headers"]["content-type"], "application/x-www-form-urlencoded");
  EXPECT_EQ(post["headers"]["referer"], site_.Root() + "/en/sign-in");
  EXPECT_NE(post["headers"]["cookie"].get<std::string>().find("laravel_session="), std::string::npos);
  const json fields = post["fields"];
  // Exactly four form fields are sent: email, password, remember and the page's _token. A fifth
  // field would mean a value was split or something extra was sent.
  EXPECT_EQ(fields.size(), 4u);
  EXPECT_EQ(fields["email"], "trader@example.com");
  EXPECT_EQ(fields["password"], "secret");
  EXPECT_EQ(fields["remember"], "0");
  EXPECT_EQ(fields["_token"].get<std::string>().size(), 24u);

  // A second call with the same e-mail returns the kept session with the message "Logged in". The
  // 300 ms wait for a GET must come back empty.
  auto again = broker_.Authorize("trader@example.com", "secret");
  EXPECT_TRUE(again->Success);
  EXPECT_EQ(again->Message, "Logged in");
  EXPECT_TRUE(site_.Next("GET ", 300).empty()) << "a second call must send no request";
}

// The box's wait holds the signing-in thread, never the UI thread: a dialog opened meanwhile
// would run its loop inside that wait.
TEST_F(QuotexSignInTest, AsksForThePinFromItsOwnThreadAndPostsItWithTheForm) {
  // Setting a pin switches the fake site onto the PIN road, so the first POST is answered with a
  // request for a code.
  site_.Configure({{"pin", "482913"}});
  // The first field is the accept flag and the second is the code typed into the box.
  pinAnswer_ = {true, "482913"};

  auto result = AuthorizeOffUiThread(broker_, "trader@example.com", "secret");

  ASSERT_TRUE(result->Success) << result->Payload;
  EXPECT_EQ(pinShown_, 1);
  EXPECT_FALSE(pinOnUiThread_);
  EXPECT_EQ(myclass->SessionToken.Get(), "qx-session-7f3a");
  // This skips the first POST, the one without a code. The second POST repeats the form with
  // keep_code=1 and the code appended.
  site_.Next("POST ");
  const json second = site_.NextJson("POST ");
  ASSERT_FALSE(second.is_null());
  const std::string body = second["body"];
  EXPECT_NE(body.find("remember=0&keep_code=1&code=482913"), std::string::npos) << body;
}

TEST_F(QuotexSignInTest, CancelledPinBoxFailsWithoutSecondPost) {
  site_.Configure({{"pin", "482913"}});
  // The cancel flag wins over the code: the box returns false, so the code it holds is never sent.
  pinAnswer_ = {false, "482913"};

  auto result = AuthorizeOffUiThread(broker_, "trader@example.com", "secret");

  EXPECT_FALSE(result->Success);
  EXPECT_FALSE(broker_.LoggedIn);
  EXPECT_EQ(result->Payload, "Quotex sign-in cancelled");
  EXPECT_TRUE(Logged("Quotex sign-in cancelled"));
  EXPECT_EQ(pinShown_, 1);
  // Exactly one POST reaches the site: the first must arrive, and no second one may follow within
  // 300 ms.
  EXPECT_FALSE(site_.Next("POST ").empty());
  EXPECT_TRUE(site_.Next("POST ", 300).empty());
}

TEST_F(QuotexSignInTest, AWrongPinIsSaidAndAskedForAgain) {
  site_.Configure({{"pin", "482913"}});
  // Wrong, then right: the box comes again with the refusal and the second code signs in.
  answers_ = {{true, "111111"}};
  pinAnswer_ = {true, "482913"};
  auto result = AuthorizeOffUiThread(broker_, "trader@example.com", "secret");
  ASSERT_TRUE(result->Success) << result->Payload;
  ASSERT_EQ(notices_.size(), 2u);
  // The first showing carries an empty notice, and only the repeat carries the site's refusal.
  EXPECT_EQ(notices_[0], "");
  EXPECT_EQ(notices_[1], "Quotex refused the PIN. Please type it again");
  EXPECT_TRUE(Logged("Quotex refused the PIN. Please type it again"));

  // Wrong, then Cancel: the failure names the PIN, not the password.
  HttpClientBroker other;
  // A fresh broker is used so the sign-in kept by broker_ for this e-mail cannot answer without
  // asking the site.
  notices_.clear();
  answers_ = {{true, "111111"}};
  pinAnswer_ = {false, ""};
  auto cancelled = AuthorizeOffUiThread(other, "trader@example.com", "secret");
  EXPECT_FALSE(cancelled->Success);
  // There are two showings: the first ask, and the repeat after the wrong code, which is then
  // cancelled.
  EXPECT_EQ(notices_.size(), 2u);
  EXPECT_EQ(cancelled->Payload, "Quotex sign-in cancelled");
}

TEST_F(QuotexSignInTest, ACheckSignsInAgainAndLeavesTheSessionAlone) {
  auto session = broker_.Authorize("trader@example.com", "secret");
  ASSERT_TRUE(session->Success);
  // These are overwritten so the test can prove Check writes its result only into checked and
  // leaves the active session untouched.
  myclass->BrokerToken = "active-user";
  myclass->SessionToken = "active-session";
  // The site is reconfigured so that values read from checked can only have come from this second
  // sign-in.
  site_.Configure({{"userId", "27182818"}, {"sessionToken", "qx-other"}, {"currencyCode", "BRL"}});
  QuotexSignIn checked;
  auto result = broker_.Check("trader@example.com", "secret", checked);
  ASSERT_TRUE(result->Success) << result->Payload;
  EXPECT_EQ(checked.UserId, "27182818");
  EXPECT_EQ(checked.Currency, "BRL");
  EXPECT_EQ(checked.SessionToken, "qx-other");
  EXPECT_EQ(myclass->BrokerToken.Get(), "active-user");
  EXPECT_EQ(myclass->SessionToken.Get(), "active-session");
  EXPECT_TRUE(broker_.LoggedIn);
}

TEST_F(QuotexSignInTest, EmptyPinSlotCountsAsCancel) {
  site_.Configure({{"pin", "482913"}});
  // With no box installed there is nobody to answer, so the PIN request is treated as a cancel.
  // The call can then run directly on the test thread.
  QuotexWindowHooks.ShowPinBox = nullptr;
  auto result = broker_.Authorize("trader@example.com", "secret");
  EXPECT_FALSE(result->Success);
  EXPECT_EQ(result->Payload, "Quotex sign-in cancelled");
}

TEST_F(QuotexSignInTest, ReportsEachFailureOfTheSite) {
  // Each case gives the fake site's settings, the password to send, the expected payload (also the
  // last log message) and how many POSTs the site should see.
  struct Case {
    json settings;
    std::string password;
    std::string failure;
    int posts;
  };
  const std::vector<Case> cases = {
      {{{"noFormToken", true}}, "secret", "Failed to get quotex token", 0},
      {{{"noUserId", true}}, "secret", "Invalid quotex username or password", 1},
      {json::object(), "wrong", "Invalid quotex username or password", 1},
      {{{"postStatus", 401}}, "secret", "Invalid quotex username or password", 1},
      {{{"postStatus", 500}}, "secret", "Error occured while connecting to quotex. Check your connection", 1},
  };
  // Each case gets its own site and broker, so no sign-in kept from an earlier case can answer in
  // its place.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.dump() + " " + c.password);
    testsupport::FakeQuotex site;
    site.Configure(c.settings);
    HttpClientBroker broker;
    // SessionToken is cleared so the check below shows a failure writes no token into the session.
    myclass->SessionToken = "";

    auto result = broker.Authorize("trader@example.com", c.password);

    EXPECT_FALSE(result->Success);
    EXPECT_FALSE(broker.LoggedIn);
    EXPECT_EQ(result->Payload, c.failure);
    // The failure text is also the newest log entry, so nothing is logged after it.
    EXPECT_EQ(GundraLog->Entries.back()->Message, c.failure);
    EXPECT_EQ(myclass->SessionToken.Get(), "");
    // Every failure, even a missing form token, comes after the page fetch.
    EXPECT_FALSE(site.Next("GET ").empty());
    int posts = 0;
    while (!site.Next("POST ", 300).empty()) ++posts;
    EXPECT_EQ(posts, c.posts);
  }
}

TEST_F(QuotexSignInTest, RefusesASiteWithAnUntrustedCertificate) {
  // This site's certificate is not trusted. The sign-in fails as a connection error, and no
  // request reaches the rogue site.
  testsupport::FakeQuotex rogue(false);
  auto result = broker_.Authorize("trader@example.com", "secret");
  EXPECT_FALSE(result->Success);
  EXPECT_EQ(result->Payload, "Error occured while connecting to quotex. Check your connection");
  EXPECT_TRUE(rogue.Next("GET ", 300).empty());
}

TEST_F(QuotexSignInTest, FormValuesWithReservedCharactersArriveUnchanged) {
  // The ampersands, equals signs, plus signs, percent signs and spaces must be encoded in the form
  // body and decoded back by the site unchanged.
  const std::string email = "a&b=c+d%e f@example.com";
  const std::string password = "p&=+%20 x%";
  // The site accepts only these exact values, so a wrongly encoded value fails the sign-in instead
  // of slipping through.
  site_.Configure({{"email", email}, {"password", password}});

  auto result = broker_.Authorize(email, password);

  EXPECT_TRUE(result->Success) << result->Payload;
  const json post = site_.NextJson("POST ");
  EXPECT_EQ(post["fields"]["email"], email);
  EXPECT_EQ(post["fields"]["password"], password);
  // Still four fields: an unencoded & or = would have split a value into extra fields.
  EXPECT_EQ(post["fields"].size(), 4u);
}

// Each e-mail keeps its sign-in and its cookies: another e-mail signs in with its own e-mail,
// password and cookies, and its session becomes the active one; returning to the first asks the
// site nothing, and when the site refused its session it signs in again with its own cookies.
TEST_F(QuotexSignInTest, EachEmailKeepsItsOwnSignInAndCookies) {
  // A second account is added with its own password, session, user id and currency, all different
  // from the default account's.
  site_.Configure({{"accounts", json::array({{{"email", "second@example.com"},
                                              {"password", "other"},
                                              {"sessionToken", "qx-second"},
                                              {"userId", "27182818"},
                                              {"currencyCode", "EUR"}}})}});
  ASSERT_TRUE(broker_.Authorize("trader@example.com", "secret")->Success);
  const json firstPost = site_.NextJson("POST ");
  // The first sign-in sends a cookie; it is kept here to compare with the cookie sent when this
  // account signs in again.
  ASSERT_TRUE(firstPost["headers"].contains("cookie"));

  auto second = broker_.Authorize("second@example.com", "other");
  ASSERT_TRUE(second->Success) << second->Payload;
  // A different e-mail does not reuse the kept sign-in, so the message is not "Logged in".
  EXPECT_NE(second->Message, "Logged in");
  EXPECT_FALSE(site_.NextJson("GET ")["headers"].contains("cookie"))
      << "the first account's cookies went along";
  EXPECT_EQ(site_.NextJson("POST ")["fields"]["email"], "second@example.com");
  EXPECT_EQ(myclass->SessionToken.Get(), "qx-second");
  EXPECT_EQ(myclass->BrokerToken.Get(), "27182818");
  EXPECT_EQ(myclass->Currency.Get(), "EUR");
  EXPECT_EQ(broker_.SessionTokenFor("second@example.com"), "qx-second");
  EXPECT_EQ(broker_.SessionTokenFor("trader@example.com"), "qx-session-7f3a");

  // The kept sign-in, asked for again, is the session's again.
  myclass->SessionToken = std::string("left by another broker");
  EXPECT_EQ(broker_.Authorize("trader@example.com", "secret")->Message, "Logged in");
  EXPECT_EQ(myclass->SessionToken.Get(), "qx-session-7f3a");
  EXPECT_EQ(myclass->BrokerToken.Get(), "31415926");
  EXPECT_TRUE(site_.Next("GET ", 300).empty());

  // Only the kept sign-in whose token matches is dropped; the other e-mail's token survives.
  broker_.SessionRefused("qx-session-7f3a");
  EXPECT_EQ(broker_.SessionTokenFor("trader@example.com"), "");
  EXPECT_EQ(broker_.SessionTokenFor("second@example.com"), "qx-second");
  auto again = broker_.Authorize("trader@example.com", "secret");
  ASSERT_TRUE(again->Success) << again->Payload;
  EXPECT_NE(again->Message, "Logged in");
  // Signing in again reuses the cookie the first account got, not a fresh or borrowed one.
  EXPECT_EQ(site_.NextJson("GET ")["headers"]["cookie"], firstPost["headers"]["cookie"]);

  // Forgotten sign-ins take their cookies along.
  broker_.ForgetSignIns();
  EXPECT_FALSE(broker_.LoggedIn);
  EXPECT_EQ(broker_.SessionTokenFor("second@example.com"), "");
  ASSERT_TRUE(broker_.Authorize("second@example.com", "other")->Success);
  EXPECT_FALSE(site_.NextJson("GET ")["headers"].contains("cookie"));
}

TEST_F(QuotexSignInTest, TheEmailGoesToTheSiteWithoutLeadingAndTrailingSpaces) {
  // Spaces and tabs around the e-mail are trimmed before it is posted and logged. The sign-in is
  // kept under the trimmed e-mail, so the plain e-mail finds it without asking the site.
  auto result = broker_.Authorize("  trader@example.com\t ", "secret");
  ASSERT_TRUE(result->Success) << result->Payload;
  EXPECT_EQ(site_.NextJson("POST ")["fields"]["email"], "trader@example.com");
  EXPECT_TRUE(Logged("Quotex logged in successfully account id: trader@example.com"));
  EXPECT_EQ(broker_.Authorize("trader@example.com", "secret")->Message, "Logged in");
}

}  // namespace
