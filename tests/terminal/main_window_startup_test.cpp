// The main window's start-up against the fake service and the fake Deriv: the login gate, the
// stored account activated, the account list with Login and Delete, and a missing module.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "concurrency/event.h"
#include "concurrency/pool.h"
#include "startup_fixture.h"
#include "terminal/broker_sessions.h"
#include "terminal/deriv_trade_panel.h"
#include "terminal/login_window.h"

namespace testsupport {
namespace {

using StartupWindowTest = StartupTest;

TEST_F(StartupWindowTest, FirstStartWithoutLoginAsksForTheLoginThenForABrokerAccount) {
  Build();
  ShowAndSettle();
  EXPECT_TRUE(Logged("Sarvelion account not logged in. Showing log in window."));
  EXPECT_TRUE(Logged("Broker account not found please login broker account. Showing log in window."));
  EXPECT_EQ(Answered().ModalWindows, (std::vector<std::string>{"LoginWindow", "Form65"}));
  EXPECT_TRUE(Answered().Messages.empty());
  auto* login = Shown<TLoginWindow>("LoginWindow");
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(login->isVisible());
  EXPECT_EQ(login->Edit1->text(), QString());
  EXPECT_EQ(login->Edit2->text(), QString());
  EXPECT_FALSE(myclass->BrokerAccountFound);
  EXPECT_EQ(window_->ListView1->count(), 0);
  EXPECT_TRUE(myclass->UiReady);
}

TEST_F(StartupWindowTest, AStoredLoginAndDerivAccountShowTheDerivPanelAndReachTheBroker) {
  Build();
  StoreLogin("user@example.com", "service-secret");
  StoreAccount({"VRTC1234567", "Binary", "Demo", true, "good-token"}, "user@example.com");
  ShowAndSettle();
  EXPECT_TRUE(Answered().ModalWindows.empty());
  EXPECT_EQ(myclass->BrokerType.Get(), "Binary");
  EXPECT_TRUE(myclass->BrokerAccountFound);
  EXPECT_EQ(myclass->BrokerToken.Get(), "good-token");
  EXPECT_EQ(myclass->UserId.Get(), "user@example.com");
  EXPECT_TRUE(window_->RiseFallPanel->isVisibleTo(window_.get()));
  ASSERT_EQ(window_->ListView1->count(), 1);
  EXPECT_EQ(window_->ListView1->item(0)->text(), QStringLiteral("VRTC1234567"));
  // No stored chart: the default one, EURUSD in 300-second candles.
  const std::vector<ChartEx*> charts = myclass->Charts.Get();
  ASSERT_EQ(charts.size(), 1u);
  EXPECT_EQ(charts[0]->SymbolValue, "frxEURUSD");
  EXPECT_EQ(charts[0]->TimeFrame, 300);

  // The start-up query names the account id; its reply resumes the supervisor, which logs in to
  // the service and connects the feed, whose start sequence authorizes the stored token.
  EXPECT_TRUE(PumpUntil([] { return AccountAskedFor("VRTC1234567"); }));
  EXPECT_TRUE(PumpUntil([] { return Logged("Deriv broker logged in successfully account id: VRTC1234567"); },
                        std::chrono::seconds(15)));
  EXPECT_TRUE(myclass->BrokerConnected);
}

TEST_F(StartupWindowTest, ChoosingAndDeletingAccounts) {
  Build();
  StoreLogin("user@example.com", "service-secret");
  StoreAccount({"31415926", "Quotex", "Demo", true, "31415926", "trader@example.com", "secret"},
               "user@example.com");
  StoreAccount({"VRTC1234567", "Binary", "Demo", false, "good-token"}, "user@example.com");
  StoreAccount({"CR7654321", "Binary", "Real", false, "real-token"}, "user@example.com");
  ShowAndSettle();
  ASSERT_EQ(window_->ListView1->count(), 3);
  EXPECT_EQ(myclass->BrokerType.Get(), "Quotex");
  EXPECT_EQ(myclass->BrokerEmail.Get(), "trader@example.com");
  EXPECT_FALSE(window_->RiseFallPanel->isVisibleTo(window_.get()));

  // Loading the list again shows each account once.
  window_->ClearAndLoadList();
  EXPECT_EQ(window_->ListView1->count(), 3);
  EXPECT_EQ(myclass->Accounts.Get().size(), 3u);

  AccountLoginButton(1)->click();
  EXPECT_EQ(myclass->BrokerType.Get(), "Binary");
  EXPECT_EQ(myclass->BrokerAccountId.Get(), "VRTC1234567");
  EXPECT_EQ(myclass->BrokerToken.Get(), "good-token");
  EXPECT_TRUE(myclass->BrokerAccountFound);
  EXPECT_TRUE(window_->RiseFallPanel->isVisibleTo(window_.get()));
  std::vector<StoredAccount> rows = StoredAccounts();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_FALSE(rows[0].active);
  EXPECT_TRUE(rows[1].active);
  EXPECT_FALSE(rows[2].active);
  // The chosen account is asked for; the start's query of the Quotex account, still waiting for
  // its login at the click, may reach the service after it (its reply is then dropped).
  ASSERT_TRUE(PumpUntil([] { return AccountAskedFor("VRTC1234567"); }));

  // Deleting an account that is not the active one leaves the active one found.
  const int quotexId = window_->ListView1->item(0)->data(Qt::UserRole).toInt();
  window_->ListView1->setCurrentRow(0);
  window_->DeleteMenu->trigger();
  EXPECT_TRUE(Logged("Account deleted succesfully. With Id: " + std::to_string(quotexId)));
  EXPECT_TRUE(myclass->BrokerAccountFound);
  ASSERT_EQ(window_->ListView1->count(), 2);
  EXPECT_EQ(window_->ListView1->item(0)->text(), QStringLiteral("VRTC1234567"));

  // Deleting the active one leaves the supervisor's broker upkeep paused.
  window_->ListView1->setCurrentRow(0);
  window_->DeleteMenu->trigger();
  EXPECT_FALSE(myclass->BrokerAccountFound);
  ASSERT_EQ(StoredAccounts().size(), 1u);
  EXPECT_EQ(StoredAccounts()[0].accountId, "CR7654321");

  // With nothing selected, Delete does nothing.
  window_->ListView1->setCurrentRow(-1);
  window_->DeleteMenu->trigger();
  EXPECT_EQ(StoredAccounts().size(), 1u);
}

TEST_F(StartupWindowTest, AMissingModuleIsReportedAndTheWindowGoesOnWithoutIt) {
  const std::string missing = (home_ / "nowhere" / "libSocket.so").string();
  ModuleFilesSeam().Socket = missing;
  Build();
  EXPECT_EQ(Answered().Messages, std::vector<std::string>{"Failed to load DLL"});
  EXPECT_FALSE(window_->ModulesLoaded());
  bool loggedReason = false;
  for (std::size_t i = logMark_; i < GundraLog->Entries.size(); ++i)
    loggedReason |= GundraLog->Entries[i]->Message.rfind("Failed to load " + missing, 0) == 0;
  EXPECT_TRUE(loggedReason);
  // The service module loaded; the Quotex calls are guarded by their null exports.
  EXPECT_EQ(QuotexCon->Send.load(), nullptr);
  EXPECT_EQ(QuotexCon->Connect.load(), nullptr);
  EXPECT_NE(ServerCon->SendFunction.load(), nullptr);

  // The database, the account list, the log and the cached charts carry on.
  StoreLogin("user@example.com", "service-secret");
  StoreAccount({"VRTC1234567", "Binary", "Demo", true, "good-token"}, "user@example.com");
  StoreCachedChart("chart-7", "frxGBPUSD", 60, {{1700000000, 1.25}, {1700000060, 1.26}});
  ShowAndSettle();
  EXPECT_EQ(window_->ListView1->count(), 1);
  EXPECT_TRUE(myclass->BrokerAccountFound);
  EXPECT_EQ(window_->LogGrid, GundraLog->Grid);
  const std::vector<ChartEx*> charts = myclass->Charts.Get();
  ASSERT_EQ(charts.size(), 1u);
  EXPECT_EQ(charts[0]->ChartId, "chart-7");
  const std::vector<Candle> candles = CandlesOf(*charts[0]);
  ASSERT_EQ(candles.size(), 2u);
  EXPECT_EQ(candles[1].Epoch, 1700000060);
  EXPECT_FLOAT_EQ(candles[1].Close, 1.26f);
}

TEST_F(StartupWindowTest, ADataFileThatDoesNotOpenIsNamedOnceTheWindowIsUpAndNothingOfTheFirstShowRuns) {
  const auto file = home_ / "Sarvelion" / "Data" / "data.db";
  std::filesystem::create_directories(file.parent_path());
  const std::string garbage(4096, 'x');
  std::ofstream(file, std::ios::binary) << garbage;
  myclass->UiReady = false;
  Build();
  window_->show();
  ASSERT_TRUE(PumpUntil([] { return !Answered().Messages.empty(); }));
  ASSERT_EQ(Answered().Messages.size(), 1u);
  EXPECT_NE(Answered().Messages[0].find(file.string()), std::string::npos) << Answered().Messages[0];
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(window_->FirstShowDone());
  EXPECT_TRUE(Answered().ModalWindows.empty());
  EXPECT_FALSE(myclass->UiReady);
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

// Notes, at the window's first paint, whether a first-show step had run by then.
class FirstPaintWatch : public QObject {
 public:
  explicit FirstPaintWatch(TForm60& window) : window_(window) { window.installEventFilter(this); }
  bool painted = false;
  bool stepsRanBefore = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted) {
      painted = true;
      stepsRanBefore = window_.FirstShowDone() || !Answered().ModalWindows.empty() || myclass->UiReady;
    }
    return false;
  }

 private:
  TForm60& window_;
};

TEST_F(StartupWindowTest, TheWindowDrawsItsFirstFrameBeforeTheFirstShowSteps) {
  myclass->UiReady = false;
  Build();
  FirstPaintWatch watch(*window_);
  ShowAndSettle();
  EXPECT_TRUE(watch.painted);
  EXPECT_FALSE(watch.stepsRanBefore);
  // The steps then ran as ever: the login window first.
  EXPECT_EQ(Answered().ModalWindows.front(), "LoginWindow");
}

// Whether image holds a pixel other than its first one: something was drawn.
bool Drawn(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != image.pixel(0, 0)) return true;
  return false;
}

TEST_F(StartupWindowTest, TheAccountListTheLoginAndTheAddAccountWindowsAreDrawn) {
  supervisor_.Paused = true;
  Build();
  StoreLogin("user@example.com", "service-secret");
  StoreAccount({"VRTC1234567", "Binary", "Demo", true, "good-token"}, "user@example.com");
  StoreAccount({"CR7654321", "Binary", "Real", false, "real-token"}, "user@example.com");
  StoreAccount({"31415926", "Quotex", "Demo", false, "31415926", "trader@example.com", "secret"},
               "user@example.com");
  window_->move(0, 0);
  ShowAndSettle();
  window_->SpeedButton3->click();
  window_->LoginButton->click();
  window_->AddAccountButton->click();
  auto* login = Shown<TLoginWindow>("LoginWindow");
  auto* add = Shown<ui::FormBase>("Form65");
  ASSERT_NE(login, nullptr);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(login->Edit1->text(), QStringLiteral("user@example.com"));
  login->move(1095, 8);
  add->move(990, 425);
  PumpFor(std::chrono::milliseconds(100));

  ASSERT_TRUE(window_->ListView1->isVisible());
  ASSERT_EQ(window_->ListView1->count(), 3);
  const std::vector<std::pair<QString, QString>> shown = {
      {"VRTC1234567", "Demo"}, {"CR7654321", "Real"}, {"31415926", "Demo"}};
  for (int row = 0; row < 3; ++row) {
    QWidget* item = window_->ListView1->itemWidget(window_->ListView1->item(row));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isVisible());
    EXPECT_EQ(item->findChild<QLabel*>(QStringLiteral("AccountIdLabel"))->text(), shown[row].first);
    EXPECT_EQ(item->findChild<QLabel*>(QStringLiteral("AccountTypeLabel"))->text(), shown[row].second);
    EXPECT_TRUE(Drawn(item->grab().toImage())) << row;
    // The whole item, its "Login" button included, fits the list.
    EXPECT_LE(item->geometry().right(), window_->ListView1->viewport()->width()) << row;
    EXPECT_TRUE(item->findChild<QPushButton*>(QStringLiteral("AccountLoginButton"))->isVisible());
  }
  EXPECT_TRUE(Drawn(login->grab().toImage()));
  EXPECT_TRUE(Drawn(add->grab().toImage()));

  // Under a display, the scene stays up this long for a picture of the screen.
  if (const char* hold = std::getenv("SARVELION_SCENE_HOLD_MS"))
    PumpFor(std::chrono::milliseconds(std::atoi(hold)));
}

// The service module's close, recording whether the session's close callback had run (it logs
// through the UI thread, then marks the link down) by the time the close returned.
CloseFunc g_moduleClose = nullptr;
std::atomic<bool> g_closeReportedBeforeReturn{false};
void RecordingServerClose() {
  g_moduleClose();
  g_closeReportedBeforeReturn = !ServerCon->Connected;
}

TEST_F(StartupWindowTest, AtExitTheSessionsCloseWithoutWaitingForTheUiThreadAndOnlyWorkIsWaitedFor) {
  Build();
  ASSERT_TRUE(ConnectService());
  supervisor_.Paused = true;
  supervisor_.Resume();

  // A task parked on a reply that can no longer come, and tasks at work: one storing a row in a
  // transaction that is open when the exit begins, one that only computes.
  concurrency::Event neverAnswered;
  std::atomic<bool> parkedEnded{false};
  concurrency::RunTask([&] {
    neverAnswered.WaitFor(std::chrono::seconds(8));
    parkedEnded = true;
  });
  std::atomic<bool> writing{false};
  std::atomic<bool> workDone{false};
  concurrency::RunTask([&] {
    MainDatabaseSession session;
    db::Transaction change(session.Connection());
    session.Connection().Execute(statements::kLoginDeleteAll);
    writing = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    session.Connection().Execute(statements::kLoginInsert,
                                 {{"UserId", "exit@example.com"}, {"Password", "p"}});
    change.Commit();
  });
  concurrency::RunTask([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    workDone = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return writing.load(); }));

  g_moduleClose = CloseServer;
  CloseServer = RecordingServerClose;
  StopSessionsAtExit();
  CloseServer = g_moduleClose;

  EXPECT_TRUE(supervisor_.StopRequested);
  EXPECT_FALSE(ServerCon->Connected);
  // The module's close did not wait out its time for the UI thread: its callback was served.
  EXPECT_TRUE(g_closeReportedBeforeReturn);
  // The work was waited for; the parked task was not.
  EXPECT_TRUE(workDone);
  EXPECT_FALSE(parkedEnded);
  {
    MainDatabaseSession session;
    db::Query query(session.Connection());
    query.SetSQL(statements::kLoginSelectAll);
    query.Open();
    ASSERT_FALSE(query.Eof());
    EXPECT_EQ(query.FieldByName("UserId").AsString(), "exit@example.com");
  }
  neverAnswered.Set();
  EXPECT_TRUE(PumpUntil([&] { return parkedEnded.load(); }));
}

}  // namespace
}  // namespace testsupport
