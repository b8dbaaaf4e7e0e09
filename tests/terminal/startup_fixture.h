// The main window started as the program starts it: a fresh data folder, both built modules, the
// fake service (REST and socket), a supervisor of the test's own, and dialogs that never wait.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "answered_dialogs.h"
#include "brokers/deriv_symbol_lists.h"
#include "brokers/fake_quotex.h"
#include "brokers/http_client_broker.h"
#include "brokers/pending_requests.h"
#include "brokers/quotex_broker.h"
#include "brokers/quotex_hooks.h"
#include "brokers/web_socket.h"
#include "chart/chart_test_support.h"
#include "core/database_statements.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/static.h"
#include "db/query.h"
#include "service/fake_service.h"
#include "service/server_interface.h"
#include "service/service_rest_client.h"
#include "session_state.h"
#include "stored_rows.h"
#include "support/pump.h"
#include "sys/settings.h"
#include "terminal/broker_sessions.h"
#include "terminal/main_window.h"
#include "terminal/supervisor.h"
#include "ui/dialogs.h"
#include "ui/form_base.h"

namespace testsupport {

class StartupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new FakeService;
    deriv_ = new FakeDerivPeer;
  }
  static void TearDownTestSuite() {
    delete deriv_;
    deriv_ = nullptr;
    delete service_;
    service_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(service_->Started());
    ASSERT_TRUE(deriv_->Started());
    service_->Reset();
    previousHome_ = std::getenv("SARVELION_DATA_HOME") ? std::getenv("SARVELION_DATA_HOME") : "";
    home_ = std::filesystem::temp_directory_path() /
            ("sarvelion-startup-" + std::to_string(::getpid()) + "-" + std::to_string(++runs_));
    std::filesystem::remove_all(home_);
    setenv("SARVELION_DATA_HOME", home_.c_str(), 1);
    setenv("SARVELION_SERVICE_URL", service_->BaseUrl().c_str(), 1);
    setenv("SARVELION_SERVICE_SOCKET_URL", service_->SocketUrl().c_str(), 1);
    setenv("SARVELION_DERIV_URL", deriv_->Url().c_str(), 1);
    sys::ReloadSettings();
    SetTemplatePauseForTesting([](std::chrono::milliseconds) {});
    client->BaseUrl = service_->BaseUrl();
    client->LoggedIn = false;
    client->LoginRefused = false;
    ModuleFilesSeam() = ModuleFiles{SARVELION_SOCKET_MODULE, SARVELION_SERVER_MODULE};
    ResetSession();
    previousTimer_ = timer;
    timer = &supervisor_;
    Answered().Clear();
    // Windows asked to be shown modally are shown and left open, as a user would see them.
    ui::Dialogs().Modal = [this](ui::FormBase& window) {
      Answered().ModalWindows.push_back(window.objectName().toStdString());
      window.show();
      shown_.push_back(&window);
    };
    logMark_ = GundraLog->Entries.size();
  }

  void TearDown() override {
    // As at exit: the supervisor stops, every session ends (the Quotex socket's too, whose reader
    // would otherwise call into the next test's window), then the tasks, then the window.
    EndSessionsAsAtExit();
    supervisor_.Stop();
    CloseBrokerAndService();
    EXPECT_TRUE(FinishBackgroundTasks());
    window_.reset();
    timer = previousTimer_;
    ui::Dialogs().Modal = [](ui::FormBase& window) {
      Answered().ModalWindows.push_back(window.objectName().toStdString());
      window.close();
    };
    QuotexWindowHooks.ShowPinBox = nullptr;
    ModuleFilesSeam() = ModuleFiles{};
    SetTemplatePauseForTesting({});
    setenv("SARVELION_DATA_HOME", previousHome_.c_str(), 1);
    sys::ReloadSettings();
    ResetSession();
    std::filesystem::remove_all(home_);
  }

  static void ResetSession() { ResetSessionState(); }

  // Ends the sessions as the exit does, and (the window staying up, unlike at exit) the price
  // rounds its trade panel still starts meanwhile: no broker reply can come for them any more.
  static void EndSessionsAsAtExit() {
    StopSessionsAtExit();
    for (int i = 0; i < 150 && !FinishBackgroundTasks(std::chrono::milliseconds(100)); ++i)
      EndPendingBrokerRequests();
  }

  // Ends the broker and service sessions the test opened, and serves what their ends hand over.
  static void CloseBrokerAndService() {
    if (WebCon->Client()) WebCon->Close();
    if (CloseServer) CloseServer();
    PumpUntil([] { return !ServerCon->Connected; }, std::chrono::seconds(5));
    ServerCon->Authorized = false;
    myclass->BrokerConnected = false;
  }

  // Builds the main window (which writes data.db at first start) without showing it.
  TForm60& Build() {
    window_ = std::make_unique<TForm60>();
    Form60 = window_.get();
    return *window_;
  }

  // Shows the window and waits for the steps of its first show.
  void ShowAndSettle() {
    window_->show();
    EXPECT_TRUE(PumpUntil([this] { return window_->FirstShowDone(); }, std::chrono::seconds(30)));
  }

  // The stored rows, in id order.
  static std::vector<StoredAccount> StoredAccounts() {
    std::vector<StoredAccount> rows;
    MainDatabaseSession session;
    db::Query query(session.Connection());
    query.SetSQL(statements::kAccountSelectAll);
    for (query.Open(); !query.Eof(); query.Next()) {
      auto text = [&](const char* c) { return query.FieldByName(c).AsString(); };
      rows.push_back({text("accountid"), text("broker"), text("accountType"),
                      query.FieldByName("isActive").AsBoolean(), text("token"), text("accountEmail"),
                      text("password"), text("currency")});
    }
    return rows;
  }

  // Whether message was logged since the test began.
  static bool Logged(const std::string& message) {
    for (std::size_t i = logMark_; i < GundraLog->Entries.size(); ++i)
      if (GundraLog->Entries[i]->Message == message) return true;
    return false;
  }
  static int CountLogged(const std::string& message) {
    int count = 0;
    for (std::size_t i = logMark_; i < GundraLog->Entries.size(); ++i)
      if (GundraLog->Entries[i]->Message == message) ++count;
    return count;
  }

  // The "Login" button of the account item at row.
  QPushButton* AccountLoginButton(int row) const {
    QWidget* item = window_->ListView1->itemWidget(window_->ListView1->item(row));
    return item ? item->findChild<QPushButton*>(QStringLiteral("AccountLoginButton")) : nullptr;
  }

  // The service's REST requests to path, their bodies parsed.
  static std::vector<nlohmann::json> RestBodies(const std::string& path) {
    std::vector<nlohmann::json> bodies;
    for (const auto& request : service_->HttpRequests())
      if (request["path"] == path)
        bodies.push_back(nlohmann::json::parse(request["body"].get<std::string>()));
    return bodies;
  }

  // Whether the service was asked for the account with that id.
  static bool AccountAskedFor(const std::string& accountId) {
    for (const auto& body : RestBodies("api/brelvoint/GetAcc1"))
      if (body["Account"] == accountId) return true;
    return false;
  }

  // Opens the service socket as the supervisor would.
  static bool ConnectService() {
    ServerCon->Connect(sys::Setting("SARVELION_SERVICE_SOCKET_URL"));
    return PumpUntil([] { return ServerCon->Connected.load(); });
  }

  // With SARVELION_SCREENSHOT_DIR set (a run under X), saves the screen as the trader sees it now.
  static void SaveScreen(const char* name) {
    const char* dir = std::getenv("SARVELION_SCREENSHOT_DIR");
    if (!dir) return;
    PumpFor(std::chrono::milliseconds(300));
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(dir) + "/" + name);
  }

  template <class Window>
  Window* Shown(const char* name) const {
    for (const QPointer<ui::FormBase>& w : shown_)
      if (w && w->objectName() == QLatin1String(name)) return dynamic_cast<Window*>(w.data());
    return nullptr;
  }

  static inline FakeService* service_ = nullptr;
  static inline FakeDerivPeer* deriv_ = nullptr;
  static inline int runs_ = 0;
  static inline std::size_t logMark_ = 0;
  std::filesystem::path home_;
  std::string previousHome_;
  TimerClass supervisor_{true};
  TimerClass* previousTimer_ = nullptr;
  std::unique_ptr<TForm60> window_;
  std::vector<QPointer<ui::FormBase>> shown_;
};

// StartupTest with the fake Quotex site and socket, one for the suite, asking no PIN unless a
// test configures one.
class StartupWithQuotexTest : public StartupTest {
 protected:
  static void SetUpTestSuite() {
    StartupTest::SetUpTestSuite();
    quotex_ = new FakeQuotex;
  }
  static void TearDownTestSuite() {
    delete quotex_;
    quotex_ = nullptr;
    StartupTest::TearDownTestSuite();
  }

  void SetUp() override {
    StartupTest::SetUp();
    ASSERT_NE(quotex_->Port(), 0);
    quotex_->Configure({{"pin", nullptr}, {"password", "secret"}});
  }

  static inline FakeQuotex* quotex_ = nullptr;
};

}  // namespace testsupport
