// The service REST client against the fake service over HTTPS: the login precondition, the
// status table, the account query's session fields, the update check, trust.
#include "service/service_rest_client.h"

#include <gtest/gtest.h>

#include <future>

#include "core/database_statements.h"
#include "service/fake_service.h"
#include "service/service_fixture.h"
#include "service/service_waits.h"
#include "support/fake_controls.h"

namespace {

using nlohmann::json;
using testsupport::CountLogged;
using testsupport::FakeService;
using testsupport::Logged;

class RestClientTest : public testsupport::ServiceTest {
 protected:
  // The service is started once for the whole suite and shared by every test; SetUp checks
  // Started() so that a service that failed to start fails each test at once.
  static void SetUpTestSuite() { service_ = new FakeService(); }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  // Each test gets a fresh HttpClient (so LoggedIn starts false) aimed at the shared service, with
  // "token-1" as the active broker account of a non-publisher and no publisher id.
  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_TRUE(service_->Started());
    // Reset clears the previous test's scripted answers and recorded requests, so Paths() and the
    // request bodies show only this test's exchanges.
    service_->Reset();
    rest_.BaseUrl = service_->BaseUrl();
    myclass->BrokerAccountId = std::string("token-1");
    myclass->IsPublisher = false;
    myclass->PublisherAccountId = std::string();
  }
  void TearDown() override {
    // One test points LoginButton at a label on its own stack; clearing it here stops the session
    // state from keeping a pointer to a destroyed label.
    myclass->LoginButton = nullptr;
    ServiceTest::TearDown();
  }
  // Scripts the reply to one request, keyed as "METHOD path": for example Answer("POST
  // api/brelvoint/LoginUser1", 401, {}) makes the next login get 401. Requests left unscripted get
  // the fake's own default reply.
  void Answer(const std::string& request, int status, const json& body) {
    service_->Script({{"rest", {{request, {{"status", status}, {"body", body}}}}}});
  }
  // Each recorded request as "METHOD path", in the order the service received them.
  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (const auto& r : service_->HttpRequests())
      paths.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>());
    return paths;
  }

  static FakeService* service_;
  HttpClient rest_;
};
FakeService* RestClientTest::service_ = nullptr;

TEST_F(RestClientTest, FirstQueryLogsInFirstAndShowsTheName) {
  {
    MainDatabaseSession session;
    // The password holds a quote; the test checks that it reaches the login body unchanged, as
    // pa'ss.
    session.Connection().Execute(statements::kLoginInsert,
                                 {{"UserId", "trader@example.com"}, {"Password", "pa'ss"}});
  }
  testsupport::FakeLabel button;
  myclass->LoginButton = &button;

  // The client is fresh and not logged in, so GetAcc must log in with the stored credentials
  // before it sends the query.
  auto result = rest_.GetAcc("token-1");
  EXPECT_TRUE(result->Success);
  EXPECT_TRUE(rest_.LoggedIn);
  EXPECT_EQ(Paths(),
            (std::vector<std::string>{"POST api/brelvoint/LoginUser1", "POST api/brelvoint/GetAcc1"}));
  const auto requests = service_->HttpRequests();
  EXPECT_EQ(requests[0]["body"], R"({"UserName":"trader@example.com","Password":"pa'ss"})");
  EXPECT_EQ(requests[1]["body"], R"({"Account":"token-1"})");
  // The name comes from the fake's default login reply; it is written to the button and to the
  // stored login row.
  EXPECT_EQ(button.text, "Service User");
  MainDatabaseSession session;
  db::Query q(session.Connection());
  q.SetSQL(statements::kLoginSelectAll);
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("Name").AsString(), "Service User");

  // Logged in now: the next query goes alone.
  rest_.GetAcc("token-1");
  // The earlier two requests plus one GetAcc1, and no second login.
  EXPECT_EQ(Paths().size(), 3u);
}

TEST_F(RestClientTest, RefusedLoginSendsNoQuery) {
  Answer("POST api/brelvoint/LoginUser1", 401, json::object());
  auto result = rest_.GetAcc("token-1");
  EXPECT_FALSE(result->Success);
  EXPECT_FALSE(rest_.LoggedIn);
  EXPECT_TRUE(Logged("Sarvelion", "Sarvelion api invalid login"));
  EXPECT_EQ(Paths(), (std::vector<std::string>{"POST api/brelvoint/LoginUser1"}));
}

// For each operation and failing status, the exact line logged and whether the client is still
// logged in afterwards. Any 401 logs the client out; other statuses keep a logged-in client logged
// in. A 422 reads as "already linked" for the query and for adding an account, but as the generic
// line for the update check.
TEST_F(RestClientTest, StatusTableGivesItsLogLinesAndResults) {
  enum Op { Login, Query, AddAccount, Update };
  struct Case {
    Op op;
    int status;
    const char* line;
    bool loggedInAfter;
  };
  const Case cases[] = {
      {Login, 401, "Sarvelion api invalid login", false},
      {Login, 404, "Sarvelion api Not found", false},
      {Login, 422, "Sarvelion api error occured", false},
      {Login, 500, "Sarvelion api error occured", false},
      {Query, 401, "Sarvelion api invalid login", false},
      {Query, 404, "Sarvelion api error occured", true},
      {Query, 422, "Account already linked with other Sarvelion account id", true},
      {Query, 500, "Sarvelion api error occured", true},
      {AddAccount, 401, "Sarvelion api invalid login", false},
      {AddAccount, 422, "Account already linked with other Sarvelion account id", true},
      {AddAccount, 500, "Sarvelion api error occured", true},
      {Update, 401, "Sarvelion api invalid login", false},
      {Update, 422, "Sarvelion api error occured", true},
      {Update, 500, "Sarvelion api error occured", true},
  };
  const char* paths[] = {"POST api/brelvoint/LoginUser1", "POST api/brelvoint/GetAcc1",
                         "POST api/brelvoint/AddNewBrokerAccount1", "GET checkversion"};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(paths[c.op]) + " " + std::to_string(c.status));
    // The service and the log are reset for each case, so the counts below see only that case.
    service_->Reset();
    GundraLog->Entries.clear();
    Answer(paths[c.op], c.status, json{{"error", "x"}});
    // The login case starts logged out and calls Authorize directly; the other cases start logged
    // in, so no login request comes before the scripted path. For example, with {Query, 404}:
    // LoggedIn is true, GetAcc gets 404, logs "error occured", and the client stays logged in.
    rest_.LoggedIn = c.op != Login;
    bool success = true;
    switch (c.op) {
      case Login:
        success = rest_.Authorize();
        break;
      case Query:
        success = rest_.GetAcc("token-1")->Success;
        break;
      case AddAccount:
        success = rest_.AddNewBrokerAccount({{"accountId", "CR1"}, {"broker", "Binary"}})->Success;
        break;
      case Update:
        success = rest_.CheckUpdate()->Success;
        break;
    }
    EXPECT_FALSE(success);
    EXPECT_EQ(rest_.LoggedIn, c.loggedInAfter);
    EXPECT_EQ(CountLogged(c.line), 1);
    // The failing call logs its one line and nothing else.
    EXPECT_EQ(GundraLog->Entries.size(), 1u);
  }
}

TEST_F(RestClientTest, AccountQuerySetsTheSessionFieldsAndTheCopierListIsTheActiveAccounts) {
  rest_.LoggedIn = true;
  // The list mixes a string and a number; it reads back as the strings "p1" and "7".
  const json copier = {{"isPublisher", false}, {"accountId", "C-1"}, {"copierCol", {"p1", 7}}};
  Answer("POST api/brelvoint/GetAcc1", 200, copier);
  auto result = rest_.GetAcc("token-1");
  EXPECT_TRUE(result->Success);
  EXPECT_EQ(json::parse(result->Message)["accountId"], "C-1");
  // The same reply a second time still leaves two entries, not four.
  rest_.GetAcc("token-1");
  EXPECT_FALSE(myclass->IsPublisher);
  EXPECT_EQ(myclass->PublisherAccountId.Get(), "");
  // Each query replaces the list: the supervisor asks every round.
  EXPECT_EQ(myclass->CopierCol.Get(), (std::vector<std::string>{"p1", "7"}));

  Answer("POST api/brelvoint/GetAcc1", 200,
         {{"isPublisher", true}, {"accountId", "PUB-1"}, {"copierCol", {"x"}}});
  EXPECT_TRUE(rest_.GetAcc("token-1")->Success);
  EXPECT_TRUE(myclass->IsPublisher);
  EXPECT_EQ(myclass->PublisherAccountId.Get(), "PUB-1");
  // The publisher reply sets IsPublisher and PublisherAccountId, but the list keeps its earlier
  // entries instead of becoming ["x"].
  EXPECT_EQ(myclass->CopierCol.Get(), (std::vector<std::string>{"p1", "7"}));
  // Successful queries log nothing.
  EXPECT_TRUE(GundraLog->Entries.empty());

  // Another account: the list is empty before its query, and stays so when the query fails.
  myclass->BrokerAccountId = std::string("token-2");
  Answer("POST api/brelvoint/GetAcc1", 500, json::object());
  EXPECT_FALSE(rest_.GetAcc("token-2")->Success);
  EXPECT_TRUE(myclass->CopierCol.Get().empty());
  // A query of the account that is no longer active changes no session field.
  Answer("POST api/brelvoint/GetAcc1", 200, copier);
  EXPECT_TRUE(rest_.GetAcc("token-1")->Success);
  EXPECT_TRUE(myclass->CopierCol.Get().empty());
  // IsPublisher keeps the true from the PUB-1 reply, although this reply says false.
  EXPECT_TRUE(myclass->IsPublisher);

  // A reply that cannot be read still counts as returned, logs the failure and logs out.
  Answer("POST api/brelvoint/GetAcc1", 200, "not json");
  EXPECT_TRUE(rest_.GetAcc("token-2")->Success);
  EXPECT_FALSE(rest_.LoggedIn);
  EXPECT_TRUE(Logged("Sarvelion", "Sarvelion api error occured"));
}

TEST_F(RestClientTest, LoginWithoutNameStillCountsAndUpdateCheckReturnsVersionAndAddress) {
  Answer("POST api/brelvoint/LoginUser1", 200, json::object());
  // A 200 reply with no name still logs the client in, but it logs the generic error line.
  EXPECT_TRUE(rest_.Authorize());
  EXPECT_TRUE(rest_.LoggedIn);
  EXPECT_TRUE(Logged("Sarvelion", "Sarvelion api error occured"));

  Answer("GET checkversion", 200, {{"Version", "2.3.4"}, {"URL", "https://localhost/setup"}});
  auto update = rest_.CheckUpdate();
  EXPECT_TRUE(update->Success);
  EXPECT_EQ(update->Message, "2.3.4");
  // The update address comes back in the Error field.
  EXPECT_EQ(update->Error, "https://localhost/setup");

  // Authorize above left the client logged in, so no login comes before this call. The body keeps
  // the pairs in the order given, accountType before accountId, not sorted by key.
  auto added = rest_.AddNewBrokerAccount({{"accountType", "Demo"}, {"accountId", "CR1"}});
  EXPECT_TRUE(added->Success);
  EXPECT_EQ(service_->HttpRequests().back()["body"], R"({"accountType":"Demo","accountId":"CR1"})");
}

// Calls from different threads run side by side: an account query is not held behind an update
// check the service is slow to answer.
TEST_F(RestClientTest, AQueryIsNotHeldBehindASlowExchangeOnAnotherThread) {
  // The exchanges' own waits (30 s) outlast the slow reply.
  service::SetWaitDivisorForTests(1);
  rest_.LoggedIn = true;
  // The update check's reply is held for 8000 ms; DelayedRepliesWaiting counts the replies being
  // held.
  service_->SetReplyDelays({{"GET checkversion", 8000}});
  auto slow = std::async(std::launch::async, [this] { return rest_.CheckUpdate(); });
  // Waits until the fake is holding the slow reply, so the update check is surely in flight before
  // the query starts.
  ASSERT_TRUE(testsupport::PumpUntil([] { return service_->DelayedRepliesWaiting() == 1; }));
  EXPECT_TRUE(rest_.GetAcc("token-1")->Success);
  // The count is still 1 after the query returned, so the query finished while the update check
  // was still held.
  EXPECT_EQ(service_->DelayedRepliesWaiting(), 1) << "the query waited for the update check";
  // Its log lines go through this thread.
  ASSERT_TRUE(testsupport::PumpUntil(
      [&slow] { return slow.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  EXPECT_TRUE(slow.get()->Success);
}

TEST_F(RestClientTest, FurtherCallsUseTheirPathsAndStatusRules) {
  rest_.LoggedIn = true;
  net::HttpRequest request;
  net::HttpResponse response;
  // The chart call also copies its reply into these objects. They live on this stack, so the test
  // clears them at the end.
  myclass->RESTRequest = &request;
  myclass->RESTResponse = &response;
  // With nothing scripted, each reply carries back the request's own body, for example {"id":1}.
  auto chart = rest_.GetChartData({{"id", 1}}, true);
  EXPECT_TRUE(chart->Success);
  EXPECT_EQ(chart->Message, R"({"id":1})");
  EXPECT_EQ(response.Body, R"({"id":1})");
  EXPECT_EQ(rest_.GetHistory({{"id", 2}}, false)->Message, R"({"id":2})");
  EXPECT_EQ(Paths(),
            (std::vector<std::string>{"POST api/signals/ChartData", "POST api/brelvoint/OrdersHistory"}));

  // The report returns a fixed success text, not the reply body.
  EXPECT_EQ(rest_.SendReport({{"text", "broken"}})->Message, "Problem reported successfully");
  Answer("POST api/brelvoint/SendSuggestion", 500, json::object());
  auto suggestion = rest_.SendSuggestion({{"text", "idea"}});
  EXPECT_FALSE(suggestion->Success);
  Answer("POST api/brelvoint/MySignalsDataSource", 401, json::object());
  EXPECT_FALSE(rest_.GetMySignals(json::object())->Success);
  EXPECT_FALSE(rest_.LoggedIn);
  // This is the only entry in the whole test: the 500 on the suggestion logged nothing, and the
  // 401 logged the invalid-login line.
  EXPECT_EQ(GundraLog->Entries.size(), 1u);
  EXPECT_TRUE(Logged("Sarvelion", "Sarvelion api invalid login"));
  myclass->RESTRequest = nullptr;
  myclass->RESTResponse = nullptr;
}

TEST(RestClientTrust, UntrustedCertificateIsRefused) {
  // The service presents the rogue certificate, which is signed by an authority the client does
  // not trust.
  FakeService rogue(/*untrusted=*/true);
  ASSERT_TRUE(rogue.Started());
  HttpClient rest;
  rest.BaseUrl = rogue.BaseUrl();
  // A login to send: without a user id nothing would reach the peer.
  myclass->UserId = std::string("trader@example.com");
  // This test has no fixture, so it clears the log itself.
  GundraLog->Entries.clear();
  EXPECT_FALSE(rest.Authorize());
  EXPECT_FALSE(rest.LoggedIn);
  // The line names why no reply came after the usual text.
  ASSERT_EQ(GundraLog->Entries.size(), 1u);
  const LogClass& line = *GundraLog->Entries.front();
  EXPECT_EQ(line.Source, "Sarvelion");
  const std::string head = "Sarvelion api error occured: ";
  // rfind(head, 0) == 0 means the message starts with head; the size check requires a reason after
  // it.
  EXPECT_EQ(line.Message.rfind(head, 0), 0u) << line.Message;
  EXPECT_GT(line.Message.size(), head.size()) << "no reason given";
}

}  // namespace
