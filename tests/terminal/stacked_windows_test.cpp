// Windows that stack, shown with real modality and used only through the window system: the PIN
// box over the add-account window and over every other dialog (or none, or one opened after it),
// and each dialog of the main window opened and closed by the trader's clicks and keys.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <future>

#include "startup_fixture.h"
#include "terminal/about_window.h"
#include "terminal/add_account_window.h"
#include "terminal/chart_property_window.h"
#include "terminal/login_window.h"
#include "terminal/option_window.h"
#include "terminal/pin_box.h"
#include "terminal/update_window.h"
#include "ui/dispatch.h"
#include "window_input.h"

namespace testsupport {
namespace {

class StackedWindowsTest : public StartupWithQuotexTest {
 protected:
  void SetUp() override {
    StartupWithQuotexTest::SetUp();
    supervisor_.Paused = true;
    Build();
    StoreLogin("user@example.com", "service-secret");
    StoreAccount({"VRTC1234567", "Binary", "Demo", true, "good-token"}, "user@example.com");
    ShowAndSettle();
    // Real message boxes and modal windows, as the program opens them.
    ui::Dialogs() = ui::DefaultDialogs();
    InstallPinBoxHook();
  }
  void TearDown() override {
    WindowSteps::CloseOpenWindows(window_.get());
    StartupWithQuotexTest::TearDown();
    ui::Dialogs().Message = [](const std::string& text) { Answered().Messages.push_back(text); };
  }

  // The sign-in's road to the PIN box: a thread of its own hands the box to the UI thread and
  // waits for the answer.
  void AskForPin() {
    answer_ = std::async(std::launch::async, [] {
      PinBoxAnswer answer;
      ui::Synchronize([&answer] { answer = QuotexWindowHooks.ShowPinBox(""); });
      return answer;
    });
  }
  // Steps that open the Accounts pane, press its Add and wait for the add window, kept in add.
  WindowSteps& OpenAddWindow(WindowSteps& steps, QPointer<TForm65>& add) {
    return steps
        .Then(
            "the add window", [] { return true; },
            [this] {
              ClickThroughWindow(window_->SpeedButton3);
              WindowSteps::Later([this] { ClickThroughWindow(window_->AddAccountButton); });
            })
        .Then(
            "the add window shown",
            [&add] {
              add = VisibleWindow<TForm65>();
              return add != nullptr;
            },
            [] {});
  }
  bool PinAnswered() const {
    return answer_.valid() && answer_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

  std::future<PinBoxAnswer> answer_;
};

TEST_F(StackedWindowsTest, AQuotexAccountIsAddedWithItsPinTypedThroughTheWindows) {
  quotex_->Configure({{"pin", "246810"}});
  ASSERT_TRUE(ConnectService());
  QPointer<TForm65> add;
  std::string notice;
  WindowSteps steps(window_.get());
  OpenAddWindow(steps, add)
      .Then(
          "typed into the add window", [] { return true; },
          [&add] {
            TypeThroughWindow(add->QuotexEmailEdit, "trader@example.com");
            TypeThroughWindow(add->QuotexPasswordEdit, "secret");
            ClickThroughWindow(add->Button2);
          })
      .Then(
          "the PIN box", [] { return VisibleWindow<TForm75>() != nullptr; },
          [] {
            TForm75* box = VisibleWindow<TForm75>();
            TypeThroughWindow(box->Edit1, "111111");
            KeyThroughWindow(box, Qt::Key_Return);
          })
      .Then(
          "the PIN box again, saying why",
          [&notice] {
            TForm75* box = VisibleWindow<TForm75>();
            if (!box || !box->NoticeLabel->isVisible()) return false;
            notice = box->NoticeLabel->text().toStdString();
            return true;
          },
          [] {
            TForm75* box = VisibleWindow<TForm75>();
            TypeThroughWindow(box->Edit1, "246810");
            ClickThroughWindow(box->Button2);
          })
      .Then(
          "the add window closed once added", [&add] { return !add || !add->isVisible(); }, [] {});
  ASSERT_EQ(steps.Run(), "");
  EXPECT_EQ(notice, "Quotex refused the PIN. Please type it again");
  ASSERT_TRUE(PumpUntil([] { return myclass->BrokerType.Get() == "Quotex"; }));
  const auto rows = StoredAccounts();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].accountId, "31415926");
  EXPECT_TRUE(rows[1].active);
  // The new account's session, opened from the add's own sign-in: no second PIN.
  EXPECT_TRUE(PumpUntil([] { return myclass->BrokerConnected.load(); }, std::chrono::seconds(20)));
}

// The dialogs of the main window, each opened by its own handler and closed by the trader.
struct Dialog {
  const char* name;
  std::function<void(TForm60&)> open;
  std::function<QWidget*()> shown;
  // Closes it through the window system: the close glyph, or a key.
  std::function<void(QWidget&)> close;
};

void CloseByGlyph(QWidget& window) {
  ClickThroughWindow(static_cast<ui::FormBase&>(window).CloseButton());
}

std::vector<Dialog> Dialogs() {
  return {
      {"login window", [](TForm60& main) { main.LoginButtonClick(); },
       [] { return VisibleWindow<TLoginWindow>(); }, CloseByGlyph},
      {"options", [](TForm60& main) { main.OptionButtonClick(); },
       [] { return VisibleWindow<TOptionWindow>(); },
       [](QWidget& w) { KeyThroughWindow(&w, Qt::Key_Escape); }},
      {"update window", [](TForm60& main) { main.UpdateClick(); },
       [] { return VisibleWindow<TUpdateWindow1>(); }, CloseByGlyph},
      {"about window", [](TForm60& main) { main.AboutClick(); }, [] { return VisibleWindow<TAboutWindow>(); },
       CloseByGlyph},
      {"chart properties", [](TForm60& main) { main.ChartPropertyClick(); },
       [] { return VisibleWindow<TChartPropertyWindow>(); }, CloseByGlyph},
      {"message box", [](TForm60&) { ui::ShowMessage("Failed to add account. Please try again"); },
       [] { return VisibleWindow<QMessageBox>(); }, [](QWidget& w) { KeyThroughWindow(&w, Qt::Key_Return); }},
  };
}

// Over each dialog (asked while it is up, or up while it is asked), the box takes the code typed
// into it and its OK or Cancel or Escape; then the dialog closes as the trader closes it.
TEST_F(StackedWindowsTest, ThePinBoxTakesTheTradersInputOverEveryDialog) {
  for (const Dialog& dialog : Dialogs()) {
    for (const bool boxFirst : {false, true}) {
      SCOPED_TRACE(std::string(dialog.name) + (boxFirst ? ", opened over the box" : ", the box over it"));
      const std::function<void()> openDialog = [this, &dialog] {
        WindowSteps::Later([this, &dialog] { dialog.open(*window_); });
      };
      const std::function<void()> askPin = [this] { AskForPin(); };
      WindowSteps steps(window_.get());
      steps
          .Then(
              "first", [] { return true; }, boxFirst ? askPin : openDialog)
          .Then(
              "the first window",
              [&] { return boxFirst ? VisibleWindow<TForm75>() != nullptr : dialog.shown() != nullptr; },
              boxFirst ? openDialog : askPin)
          .Then(
              "both windows", [&] { return VisibleWindow<TForm75>() && dialog.shown(); },
              [] {
                TForm75* box = VisibleWindow<TForm75>();
                TypeThroughWindow(box->Edit1, "482913");
                ClickThroughWindow(box->Button2);
              })
          .Then(
              "the box closed", [] { return VisibleWindow<TForm75>() == nullptr; },
              [&dialog] { dialog.close(*dialog.shown()); })
          // A dialog opened after the box runs its loop inside the box's wait: the answer goes
          // once the dialog is closed.
          .Then(
              "the dialog closed and the box answered",
              [this, &dialog] { return dialog.shown() == nullptr && PinAnswered(); }, [] {});
      ASSERT_EQ(steps.Run(), "");
      const PinBoxAnswer answer = answer_.get();
      EXPECT_TRUE(answer.Accepted);
      EXPECT_EQ(answer.Code, "482913");
    }
  }
}

// Alone over the main window, and over a dialog: Cancel and Escape give no code and close the box.
TEST_F(StackedWindowsTest, CancelAndEscapeCloseThePinBoxWithoutACode) {
  const Dialog about = Dialogs()[3];
  for (const bool overDialog : {false, true}) {
    for (const bool escape : {false, true}) {
      SCOPED_TRACE(std::string(overDialog ? "over the about window" : "alone") +
                   (escape ? ", Escape" : ", Cancel"));
      WindowSteps steps(window_.get());
      steps
          .Then(
              "first", [] { return true; },
              [&] {
                if (overDialog) WindowSteps::Later([&] { about.open(*window_); });
              })
          .Then(
              "the dialog", [&] { return !overDialog || about.shown(); }, [this] { AskForPin(); })
          .Then(
              "the box", [] { return VisibleWindow<TForm75>() != nullptr; },
              [escape] {
                TForm75* box = VisibleWindow<TForm75>();
                TypeThroughWindow(box->Edit1, "1");
                if (escape) {
                  KeyThroughWindow(box, Qt::Key_Escape);
                } else {
                  ClickThroughWindow(box->Button1);
                }
              })
          .Then(
              "the box answered", [this] { return PinAnswered(); },
              [&] {
                if (overDialog) about.close(*about.shown());
              })
          .Then(
              "the dialog closed", [&] { return about.shown() == nullptr; }, [] {});
      ASSERT_EQ(steps.Run(), "");
      EXPECT_FALSE(answer_.get().Accepted);
      EXPECT_EQ(VisibleWindow<TForm75>(), nullptr);
    }
  }
}

// Right after a login the service socket is still opening: an add pressed then waits for it,
// saying so, instead of refusing a trader who is logged in.
TEST_F(StackedWindowsTest, AnAddPressedWhileTheServiceSocketOpensWaitsForIt) {
  ASSERT_FALSE(ServerCon->Connected.load());
  client->LoggedIn = true;
  QPointer<TForm65> add;
  std::string waiting;
  std::future<void> connect;
  WindowSteps steps(window_.get());
  OpenAddWindow(steps, add)
      .Then(
          "typed into the add window", [] { return true; },
          [&add] {
            QTabBar* tabs = add->S->tabBar();
            QTest::mouseClick(add->windowHandle(), Qt::LeftButton, {},
                              tabs->mapTo(add, tabs->tabRect(0).center()));
            TypeThroughWindow(add->Edit1, "good-token");
            ClickThroughWindow(add->Button1);
          })
      .Then(
          "the wait said",
          [&add, &waiting] {
            waiting = add ? add->StatusLabel->text().toStdString() : "";
            return !waiting.empty();
          },
          [&connect] {
            // As the supervisor opens it, on a thread of its own.
            connect = std::async(std::launch::async,
                                 [] { ServerCon->Connect(sys::Setting("SARVELION_SERVICE_SOCKET_URL")); });
          })
      .Then(
          "the add window closed once added", [&add] { return !add || !add->isVisible(); }, [] {});
  ASSERT_EQ(steps.Run(), "");
  connect.wait();
  EXPECT_EQ(waiting, "Waiting for the Sarvelion service connection...");
  EXPECT_FALSE(Logged("Please login Sarvelion account"));
  EXPECT_TRUE(PumpUntil(
      [] { return myclass->BrokerAccountId.Get() == "VRTC1234567" && myclass->BrokerAccountFound; }));
}

}  // namespace
}  // namespace testsupport
