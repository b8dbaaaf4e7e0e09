// The connection supervisor's rounds against fake socket modules: the broker session (the Quotex
// sign-in and keep-alives, the Deriv open and account query) whatever the service's state, the
// service session, the time tests, and the thread. The tests drive the rounds by hand, each at a
// time of the test's choosing, and own the clock the sessions' stamps are taken from: a slow
// machine changes nothing they see.
#include "terminal/supervisor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <vector>

#include "brokers/broker_session.h"
#include "brokers/deriv_broker.h"
#include "brokers/http_client_broker.h"
#include "brokers/quotex_fixture.h"
#include "core/logger.h"
#include "service/service_rest_client.h"
#include "support/fake_controls.h"
#include "sys/clock.h"
#include "terminal/broker_sessions.h"
#include "terminal/main_window.h"

using testsupport::FakeServiceModule;

namespace {

std::atomic<int> g_callbacks{0};
void CountCallback() {
  ++g_callbacks;
}

class SupervisorTest : public testsupport::QuotexRoadTest {
 protected:
  void SetUp() override {
    QuotexRoadTest::SetUp();
    // The rounds are this test's alone: no supervisor is installed that what they call could
    // resume, and the stamps they read (the service's activity, the broker's last message, the
    // Quotex login) are taken at the test's clock, which stands 10 ms after t_: a socket opens a
    // little after the round took its time, however long it really took.
    previousTimer_ = timer;
    timer = nullptr;
    sys::SetClockForTests(t_ + 10);
    FakeServiceModule::Install(false);
    ServerCon->Authorized = false;
    ServerCon->LastActivityTime = 0;
    myclass->ServiceLoggedIn = true;
    myclass->BrokerAccountFound = true;
    myclass->BrokerType = "Quotex";
    myclass->BrokerEmail = "trader@example.com";
    myclass->BrokerPassword = "secret";
    myclass->BrokerConnected = false;
    myclass->LastBrokerMessageTime = 0;
    myclass->QuotexLoginTime = 0;
    // The web sign-in has its own tests; here it has already succeeded (the fixture's Adopt).
    // The Quotex socket opens and delivers its first closed-order list.
    module_.SetOnConnect([this] {
      module_.Deliver(R"(451-["orders/closed",{"_placeholder":true,"num":0}])", false);
      module_.Deliver(testsupport::Attachment(nlohmann::ordered_json::array()), true);
    });
    g_callbacks = 0;
    // The main window hands the supervisor the sessions' opener, and the service link the road of
    // a refused login.
    supervisor_.Callback = OpenBrokerSession;
    previousRefusalHook_ = myclass->OnServiceLoginRefused;
    myclass->OnServiceLoginRefused = StoredLoginRefused;
  }
  void TearDown() override {
    clientBroker->ForgetSignIns();
    myclass->ServiceLoggedIn = false;
    myclass->ServiceLoginRefused = false;
    myclass->BrokerAccountFound = false;
    myclass->OnServiceLoginRefused = previousRefusalHook_;
    QuotexRoadTest::TearDown();
    sys::SetClockForTests(0);
    timer = previousTimer_;
  }

  // Runs fn on a thread of its own, as the supervisor's threads do, while this thread serves the UI.
  template <class Fn>
  auto OffTheUiThread(Fn fn) {
    auto done = std::async(std::launch::async, std::move(fn));
    testsupport::PumpUntil(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        std::chrono::seconds(20));
    struct DrainAtEnd {
      testsupport::FakeQuotexModule& module;
      ~DrainAtEnd() { module.Drain(); }
    } drain{module_};
    return done.get();
  }
  // A round, as the supervisor runs it.
  void RunRound(uint64_t now) {
    OffTheUiThread([this, now] { supervisor_.Round(now); });
  }
  // The service logged in, and the Quotex session opened by a round at t, now; returns t.
  uint64_t OpenTheQuotexSession() {
    ServerCon->Connected = true;
    ServerCon->Authorized = true;
    const uint64_t t = t_;
    ServerCon->LastActivityTime = static_cast<int64_t>(t);
    RunRound(t);
    return t;
  }

  // After a refused login: nobody is logged in and the broker session ends; the later rounds, and
  // the service link asked directly on an open socket, send the refused password no more (the
  // service has received logins in all) and leave the broker alone.
  void ExpectTheRefusalHolds(const std::vector<uint64_t>& laterRounds, std::size_t logins) {
    EXPECT_FALSE(myclass->ServiceLoggedIn);
    EXPECT_TRUE(myclass->ServiceLoginRefused);
    ASSERT_TRUE(testsupport::PumpUntil([] { return !myclass->BrokerConnected.load(); }));
    ASSERT_TRUE(testsupport::FinishBackgroundTasks());
    const int quotexConnects = module_.Connects();
    FakeServiceModule::AcceptLogin(true);
    for (const uint64_t later : laterRounds) RunRound(later);
    ServerCon->Connect("");
    ASSERT_TRUE(ServerCon->Connected);
    EXPECT_FALSE(ServerCon->Authorize());
    EXPECT_EQ(FakeServiceModule::Received("authorize").size(), logins);
    EXPECT_EQ(module_.Connects(), quotexConnects);
    EXPECT_FALSE(myclass->BrokerConnected);
  }

  int QuotexSent(const std::string& text) const {
    const auto sent = module_.Sent();
    return static_cast<int>(std::count(sent.begin(), sent.end(), text));
  }

  // The time of a test's first round: the real time when it began.
  const uint64_t t_ = sys::UnixMilliseconds();
  TimerClass supervisor_{true};
  TimerClass* previousTimer_ = nullptr;
  Static::LoginRefusedHook previousRefusalHook_ = nullptr;
};

TEST_F(SupervisorTest, FirstRoundOpensBothSessionsAndKeepsThemAlive) {
  // The socket opens a little after the round took its time.
  const uint64_t t = t_;
  RunRound(t);

  EXPECT_EQ(FakeServiceModule::Connects(), 1);
  EXPECT_EQ(FakeServiceModule::Received("authorize").size(), 1u);
  EXPECT_TRUE(ServerCon->Authorized);
  // The socket opened after T, so the same round pings.
  EXPECT_EQ(FakeServiceModule::Received("ping").size(), 1u);
  EXPECT_EQ(module_.Connects(), 1);
  EXPECT_TRUE(myclass->BrokerConnected);
  EXPECT_EQ(myclass->LastBrokerMessageTime.load() >= static_cast<int64_t>(t), true);
  EXPECT_EQ(QuotexSent("2"), 1);

  // Five seconds on: a ping and a keep-alive, no new connect or sign-in, no tick yet.
  const size_t ticksBefore = QuotexSent(R"(42["tick"])");
  RunRound(t + 5100);
  EXPECT_EQ(FakeServiceModule::Connects(), 1);
  EXPECT_EQ(FakeServiceModule::Received("ping").size(), 2u);
  EXPECT_EQ(module_.Connects(), 1);
  EXPECT_EQ(QuotexSent("2"), 2);
  EXPECT_EQ(static_cast<size_t>(QuotexSent(R"(42["tick"])")), ticksBefore);

  // A minute after the sign-in the round also sends the tick keep-alive (the broker said
  // something a second before).
  const uint64_t minuteLater = static_cast<uint64_t>(myclass->QuotexLoginTime.load()) + 60001;
  myclass->LastBrokerMessageTime = static_cast<int64_t>(minuteLater - 1000);
  RunRound(minuteLater);
  EXPECT_EQ(static_cast<size_t>(QuotexSent(R"(42["tick"])")), ticksBefore + 1);
}

TEST_F(SupervisorTest, ARefusedServiceLoginIsNotSentAgainAndEndsTheBrokerSession) {
  FakeServiceModule::AcceptLogin(false);
  const uint64_t t = t_;
  RunRound(t);
  EXPECT_EQ(FakeServiceModule::Received("authorize").size(), 1u);
  EXPECT_FALSE(ServerCon->Authorized);
  ExpectTheRefusalHolds({t + 6000, t + 25001, t + 50002}, 1);
}

TEST_F(SupervisorTest, ALoginRefusedAfterItWasAcceptedIsARefusalAndIsNotSentAgain) {
  const uint64_t t = t_;
  RunRound(t);
  ASSERT_TRUE(ServerCon->LoggedIn);
  ASSERT_TRUE(myclass->BrokerConnected);

  // The service drops the socket and refuses the login it accepted a moment ago.
  FakeServiceModule::AcceptLogin(false);
  ServerCon->OnClose();
  ServerCon->LastActivityTime = static_cast<int64_t>(t);
  RunRound(t + 25001);
  EXPECT_EQ(FakeServiceModule::Received("authorize").size(), 2u);
  ExpectTheRefusalHolds({t + 50002, t + 75003}, 2);
}

TEST_F(SupervisorTest, ServiceIsReconnectedOnlyWellAfterTheLastAttempt) {
  ServerCon->ConnectFunction = nullptr;  // the connect fails
  const uint64_t t = t_;
  RunRound(t);
  EXPECT_EQ(ServerCon->LastActivityTime.load(), static_cast<int64_t>(t));
  RunRound(t + 25000);
  EXPECT_EQ(ServerCon->LastActivityTime.load(), static_cast<int64_t>(t));
  FakeServiceModule::Install(false);
  RunRound(t + 25001);
  EXPECT_EQ(FakeServiceModule::Connects(), 1);
  EXPECT_TRUE(ServerCon->Connected);
}

TEST_F(SupervisorTest, StampAfterTheRoundsTimeCountsAsLongAgo) {
  ServerCon->Connected = true;
  ServerCon->Authorized = true;
  const uint64_t t = t_;
  ServerCon->LastActivityTime = static_cast<int64_t>(t + 100000);
  myclass->LastBrokerMessageTime = static_cast<int64_t>(t + 100000);
  RunRound(t);
  EXPECT_EQ(FakeServiceModule::Received("ping").size(), 1u);
  EXPECT_EQ(module_.Connects(), 1);
}

TEST_F(SupervisorTest, SignInWaitsFifteenSecondsAfterTheLastBrokerMessage) {
  ServerCon->Connected = true;
  ServerCon->Authorized = true;
  const uint64_t t = t_;
  ServerCon->LastActivityTime = static_cast<int64_t>(t);
  myclass->LastBrokerMessageTime = static_cast<int64_t>(t - 15000);
  RunRound(t);
  EXPECT_EQ(module_.Connects(), 0);
  EXPECT_TRUE(module_.Sent().empty()) << "no keep-alive while the session is down";
  RunRound(t + 1);
  EXPECT_EQ(module_.Connects(), 1);
}

TEST_F(SupervisorTest, DroppedQuotexSocketIsSignedInAgainAndQuietMeanwhile) {
  OpenTheQuotexSession();
  ASSERT_TRUE(myclass->BrokerConnected);
  const int keepAlives = QuotexSent("2");

  module_.Deliver("3", false);
  OnCloseCallback("dropped");
  module_.Drain();
  const auto lastMessage = static_cast<uint64_t>(myclass->LastBrokerMessageTime.load());
  RunRound(lastMessage + 5000);
  EXPECT_EQ(QuotexSent("2"), keepAlives);
  EXPECT_EQ(module_.Connects(), 1);
  RunRound(lastMessage + 15001);
  EXPECT_EQ(module_.Connects(), 2);
  EXPECT_TRUE(myclass->BrokerConnected);
  EXPECT_EQ(QuotexSent("2"), keepAlives + 1);
}

// A socket that stays open but says nothing: shown down and closed as after a close, and the same
// round signs in again.
TEST_F(SupervisorTest, ASilentQuotexSocketIsShownDownClosedAndSignedInAgain) {
  testsupport::FakeLabel price;
  myclass->PriceLabel = &price;
  OpenTheQuotexSession();
  ASSERT_TRUE(myclass->BrokerConnected);
  price.text = "EURUSD 1.1";
  const auto lastMessage = static_cast<uint64_t>(myclass->LastBrokerMessageTime.load());

  RunRound(lastMessage + 15000);
  EXPECT_EQ(module_.Connects(), 1);
  EXPECT_EQ(price.text, "EURUSD 1.1");
  const std::size_t failures = GundraLog->Entries.size();
  RunRound(lastMessage + 15001);
  EXPECT_EQ(price.text, "") << "the silent session's price stays";
  bool logged = false;
  for (std::size_t i = failures; i < GundraLog->Entries.size(); ++i)
    logged = logged || GundraLog->Entries[i]->Message == "Connection failed with Quotex";
  EXPECT_TRUE(logged);
  EXPECT_EQ(module_.Connects(), 2);
  EXPECT_TRUE(myclass->BrokerConnected);
  myclass->PriceLabel = nullptr;
}

// A drop ends only the session whose link it found silent: one that a switch opened since, even one
// whose link would count as silent at the round's time, is left alone.
TEST_F(SupervisorTest, ASilentLinkDropEndsOnlyTheSessionItFoundSilent) {
  OpenTheQuotexSession();
  ASSERT_TRUE(myclass->BrokerConnected);
  const auto foundSilent = ActiveBrokerSession();
  ASSERT_TRUE(foundSilent);

  // A switch to another account opens its session meanwhile.
  SwitchBrokerSession();
  ASSERT_TRUE(testsupport::PumpUntil([this] { return module_.Connects() == 2 && myclass->BrokerConnected; }));
  ASSERT_TRUE(testsupport::FinishBackgroundTasks());
  // A time at which the new session's link too counts as silent.
  const uint64_t later = static_cast<uint64_t>(myclass->LastBrokerMessageTime.load()) + 15001;
  const std::size_t mark = GundraLog->Entries.size();
  const auto drop = [this](const std::shared_ptr<BrokerSession>& session, uint64_t now) {
    return OffTheUiThread([=] { return DropSilentBrokerSession(session, now); });
  };
  EXPECT_FALSE(drop(foundSilent, later));
  EXPECT_TRUE(myclass->BrokerConnected) << "the session the switch opened was dropped";
  for (std::size_t i = mark; i < GundraLog->Entries.size(); ++i)
    EXPECT_NE(GundraLog->Entries[i]->Message, "Connection failed with Quotex");

  // The session found silent now is dropped.
  EXPECT_TRUE(drop(ActiveBrokerSession(), later));
  EXPECT_FALSE(myclass->BrokerConnected);
}

TEST_F(SupervisorTest, EveryRoundPingsALiveDerivFeed) {
  myclass->BrokerType = "Binary";
  myclass->BrokerConnected = true;
  supervisor_.Callback = &CountCallback;
  std::vector<std::string> sent;
  DerivCon->SendFunction = [&sent](const BrokerSession&, const std::string& text) {
    sent.push_back(text);
    return true;
  };
  const auto session = BrokerSession::Begin("Binary", "CR900001", "Demo", 1089);
  const uint64_t t = t_;
  ServerCon->Connected = true;
  ServerCon->LastActivityTime = static_cast<int64_t>(t);
  myclass->LastBrokerMessageTime = static_cast<int64_t>(t);
  RunRound(t);
  RunRound(t + 5000);
  session->End();
  DerivCon->SendFunction = nullptr;
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(sent[0]).value("ping", 0), 1);
  EXPECT_EQ(g_callbacks, 0);
  myclass->BrokerConnected = false;
}

std::atomic<int> g_serviceCloses{0};
void CloseService() {
  ++g_serviceCloses;
  ServerCon->OnClose();
}

TEST_F(SupervisorTest, AServiceSocketWhosePingsGoUnansweredForThreeRoundsIsConnectedAgain) {
  myclass->BrokerAccountFound = false;
  ServerCon->CloseFunction = &CloseService;
  g_serviceCloses = 0;
  const uint64_t t = t_;
  RunRound(t);
  ASSERT_EQ(FakeServiceModule::Connects(), 1);
  FakeServiceModule::AnswerPings(false);
  // The pings of three rounds go unanswered; the next round closes and connects again.
  for (int round = 1; round <= 3; ++round) RunRound(t + 5100 * round);
  EXPECT_EQ(g_serviceCloses, 0);
  EXPECT_EQ(FakeServiceModule::Connects(), 1);
  EXPECT_EQ(FakeServiceModule::Received("ping").size(), 4u);
  RunRound(t + 5100 * 4);
  ServerCon->CloseFunction = nullptr;
  EXPECT_EQ(g_serviceCloses, 1);
  EXPECT_EQ(FakeServiceModule::Connects(), 2);
  EXPECT_EQ(FakeServiceModule::Received("authorize").size(), 2u);
  EXPECT_TRUE(ServerCon->Connected);
  EXPECT_TRUE(ServerCon->LoggedIn);
}

TEST_F(SupervisorTest, OtherBrokersMissingAccountsAndALogoutLeaveTheBrokerAlone) {
  struct Case {
    std::string broker;
    bool accountFound;
    bool serviceLoggedIn;
  };
  for (const Case& c :
       {Case{"AngelOne", true, true}, Case{"Quotex", false, true}, Case{"Binary", false, true},
        Case{"Quotex", true, false}, Case{"Binary", true, false}}) {
    SCOPED_TRACE(c.broker + (c.serviceLoggedIn ? "" : " logged out"));
    FakeServiceModule::Install(false);
    ServerCon->LastActivityTime = 0;
    myclass->BrokerType = c.broker;
    myclass->BrokerAccountFound = c.accountFound;
    myclass->ServiceLoggedIn = c.serviceLoggedIn;
    supervisor_.Callback = &CountCallback;
    RunRound(t_);
    EXPECT_EQ(FakeServiceModule::Connects(), c.serviceLoggedIn ? 1 : 0);
    EXPECT_EQ(module_.Connects(), 0);
    EXPECT_EQ(myclass->LastBrokerMessageTime.load(), 0);
    EXPECT_EQ(g_callbacks, 0);
  }
}

TEST_F(SupervisorTest, DerivRoundRunsTheCallbackWhileTheFeedIsDownWhateverTheService) {
  myclass->BrokerType = "Binary";
  supervisor_.Callback = nullptr;
  // The service is not logged in: the feed is opened all the same.
  ServerCon->Connected = true;
  ServerCon->Authorized = false;
  client->BaseUrl = "https://127.0.0.1:9/";  // nothing listens: the query fails at once
  const uint64_t t = t_;
  ServerCon->LastActivityTime = static_cast<int64_t>(t);

  RunRound(t);
  EXPECT_EQ(g_callbacks, 0) << "no callback set";
  EXPECT_EQ(myclass->LastBrokerMessageTime.load(), static_cast<int64_t>(t));

  supervisor_.Callback = &CountCallback;
  RunRound(t + 15000);
  EXPECT_EQ(g_callbacks, 0);
  RunRound(t + 15001);
  EXPECT_EQ(g_callbacks, 1);
  EXPECT_EQ(myclass->LastBrokerMessageTime.load(), static_cast<int64_t>(t + 15001));

  myclass->BrokerConnected = true;
  myclass->LastBrokerMessageTime = static_cast<int64_t>(t + 39000);
  RunRound(t + 40000);
  EXPECT_EQ(g_callbacks, 1);
  EXPECT_EQ(module_.Connects(), 0);
  client->BaseUrl = "";
}

TEST_F(SupervisorTest, ThreadStartsAtTheFirstResumeSkipsRoundsWhilePausedAndStops) {
  // The thread's rounds are its own, at the system clock's times; the test counts none of them.
  sys::SetClockForTests(0);
  supervisor::SetWaitDivisorForTests(100);
  myclass->BrokerAccountFound = false;
  {
    TimerClass thread(true);
    testsupport::PumpFor(std::chrono::milliseconds(150));
    EXPECT_EQ(FakeServiceModule::Connects(), 0) << "created suspended";

    thread.Paused = true;
    thread.Resume();
    thread.Resume();
    testsupport::PumpFor(std::chrono::milliseconds(150));
    EXPECT_EQ(FakeServiceModule::Connects(), 0) << "paused";

    thread.Paused = false;
    EXPECT_TRUE(testsupport::PumpUntil([] { return FakeServiceModule::Received("ping").size() >= 2; },
                                       std::chrono::seconds(5)));
    EXPECT_EQ(FakeServiceModule::Connects(), 1);
    thread.Stop();
    const size_t pings = FakeServiceModule::Received("ping").size();
    testsupport::PumpFor(std::chrono::milliseconds(150));
    EXPECT_EQ(FakeServiceModule::Received("ping").size(), pings);
  }
  supervisor::SetWaitDivisorForTests(1);
}

TEST(SupervisorClockTest, ElapsedComparesAsUnsignedMilliseconds) {
  using supervisor::Elapsed;
  const std::chrono::milliseconds threshold{15001};
  EXPECT_TRUE(Elapsed(100000, 100000 - 15001, threshold));
  EXPECT_FALSE(Elapsed(100000, 100000 - 15000, threshold));
  EXPECT_TRUE(Elapsed(100000, 100001, threshold));
  EXPECT_TRUE(Elapsed(100000, 0, threshold));
}

}  // namespace
