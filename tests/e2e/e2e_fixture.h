// The whole terminal as the program starts it: every window of the entry made in its order, the
// main window shown on the real event loop, both outside modules loaded from the build, and the
// fake service, fake Deriv and fake Quotex answering over TLS. Tests act only through windows and
// controls (typing, clicking) and look at what the windows show and what the peers received.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/orders_view_model.h"
#include "terminal/add_account_window.h"
#include "terminal/broker_sessions.h"
#include "terminal/deriv_trade_panel.h"
#include "terminal/entry.h"
#include "terminal/login_window.h"
#include "terminal/pin_box.h"
#include "terminal/quotex_trade_panel.h"
#include "terminal/startup_fixture.h"

namespace testsupport {

class EndToEndTest : public StartupWithQuotexTest {
 protected:
  // Deriv contracts settle this long after their buy.
  static constexpr int kSettleMs = 3000;

  static void SetUpTestSuite() {
    StartupWithQuotexTest::SetUpTestSuite();
    delete deriv_;
    deriv_ = new FakeDerivPeer({"FAKE_DERIV_SETTLE_MS=" + std::to_string(kSettleMs)});
  }

  void SetUp() override {
    StartupWithQuotexTest::SetUp();
    OrderViewModel->Clear();
    OrderViewModelHistory->Clear();
    // The supervisor's pauses and retries, a fifth of the program's, keep each road short.
    supervisor::SetWaitDivisorForTests(5);
  }

  void TearDown() override {
    pinAnswerer_.reset();
    // What the terminal logged tells why a long road stopped where it did.
    if (HasFailure())
      for (std::size_t i = logMark_; i < GundraLog->Entries.size(); ++i)
        std::cerr << "log: " << GundraLog->Entries[i]->Source << ": " << GundraLog->Entries[i]->Message
                  << "\n";
    StopTerminal();
    OrderViewModel->Clear();
    OrderViewModelHistory->Clear();
    supervisor::SetWaitDivisorForTests(1);
    StartupWithQuotexTest::TearDown();
  }

  // Makes every window of the entry, in its order, with a supervisor of its own, and shows the
  // main window as the program does.
  void StartTerminal() {
    supervisors_.push_back(std::make_unique<TimerClass>(true));
    timer = supervisors_.back().get();
    for (const WindowStep& step : DefaultEntrySteps().windows) windows_.emplace_back(step.create());
    Form60->show();
    ASSERT_TRUE(PumpUntil([] { return Form60->FirstShowDone(); }, std::chrono::seconds(30)));
  }

  // Closes the program as its entry does at exit: sessions first, then the windows, last made
  // first. The data folder stays; the process-wide session is reset as a new process finds it.
  void StopTerminal() {
    if (windows_.empty()) return;
    EndSessionsAsAtExit();
    PumpUntil([] { return !ServerCon->Connected; }, std::chrono::seconds(5));
    // The exit leaves a task waiting for a reply that can no longer come to the process's end;
    // here the process goes on, so it ends (at its time-out) before the next start.
    EXPECT_TRUE(FinishBackgroundTasks(std::chrono::seconds(30)));
    while (!windows_.empty()) windows_.pop_back();
    for (const WindowStep& step : DefaultEntrySteps().windows)
      if (step.forget) step.forget();
    timer = &supervisor_;
    ResetSession();
    OrderViewModel->Clear();
    OrderViewModelHistory->Clear();
  }

  // Types text into edit as a user would: selects what is there and types over it.
  static void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
  }
  static void Click(QWidget* button) {
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
  }

  // The visible top-level window of that object name, or null.
  template <class Window>
  static Window* Visible(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->objectName() == QLatin1String(name)) return dynamic_cast<Window*>(w);
    return nullptr;
  }

  // Runs act once a window of that name is visible, from the event loop itself, so it also
  // reaches a window that runs its own modal loop.
  static void WhenVisible(const char* name, std::function<void(QWidget&)> act) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name = std::string(name), act] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QString::fromStdString(name)) {
          poll->stop();
          poll->deleteLater();
          act(*w);
          return;
        }
    });
    poll->start(20);
  }

  // A new web sign-in after a session the site did not answer asks for the e-mailed PIN again;
  // the trader types it, as often as it is asked, until the test ends.
  void AnswerThePinBox() {
    pinAnswerer_ = std::make_unique<QTimer>();
    QObject::connect(pinAnswerer_.get(), &QTimer::timeout, [] {
      if (auto* pin = Visible<TForm75>("Form75")) {
        TypeInto(pin->Edit1, QStringLiteral("246810"));
        Click(pin->Button2);
      }
    });
    pinAnswerer_->start(20);
  }

  // The order record a service report carries.
  static nlohmann::json Record(const nlohmann::json& report) {
    return nlohmann::json::parse(report.at("message").get<std::string>());
  }
  // The service reports of that type that name the order.
  static std::vector<nlohmann::json> ReportsOf(const std::string& type, const std::string& orderId) {
    std::vector<nlohmann::json> found;
    for (const nlohmann::json& report : service_->SocketMessages(type))
      if (report.contains("message") && Record(report).value("OrderId", "") == orderId)
        found.push_back(report);
    return found;
  }

  // The reports the service kept, as "open <id>" and "closed <id>", in the order it got them.
  static std::vector<std::string> Delivered() {
    std::vector<std::string> reports;
    for (const std::string& text : service_->RecordedTexts()) {
      const nlohmann::json message = nlohmann::json::parse(text);
      const std::string type = message.value("Type", "");
      if (type == "addopenorder") reports.push_back("open " + Record(message).value("OrderId", ""));
      if (type == "addhistoryorder") reports.push_back("closed " + Record(message).value("OrderId", ""));
    }
    return reports;
  }
  // The window painted into an image, as it is on screen.
  static QImage Painted(QWidget* widget) { return widget->grab().toImage(); }

  // Presses "Login" on the Accounts row of that account, as a trader switches accounts.
  static void LoginOn(const std::string& accountId);
  // Logs in through the login window the first start shows.
  void LogInThroughTheLoginWindow();
  // Adds a Deriv account by token through the add-account window, and waits for its session.
  void AddDerivAccount(const std::string& token);
  // Opens the chart of the instrument whose code is given through "+" and the symbol picker.
  void OpenChartFromPicker(const std::string& code);
  // The add-account window: the one the first start shows, or the one "Add" opens.
  static TForm65* AddAccountWindow();
  // Adds the fake Quotex's account (its PIN typed into the PIN box), and waits for its session.
  void AddQuotexAccount();
  // A first start through the login window and a Deriv add, with a stake typed.
  void StartOnDerivWithAStake();
  // A first start through the login window and a Quotex add, then waits for the panel's expiries
  // and types the amount: the terminal ready to place a Quotex order.
  void StartReadyForAQuotexOrder(const QString& amount);

  std::vector<std::unique_ptr<ui::FormBase>> windows_;
  std::vector<std::unique_ptr<TimerClass>> supervisors_;
  std::unique_ptr<QTimer> pinAnswerer_;
};

}  // namespace testsupport
