// Windows that stack, shown with real modality and used only through the window system: the PIN
// box over the add-account window and over every other dialog (or none, or one opened after it),
// and each dialog of the main window opened and closed by the trader's clicks and keys.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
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
#include "x_server.h"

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

  // The sign-in's road to the PIN box: a thread of its own asks for the box and waits for the
  // answer.
  void AskForPin() {
    answer_ = std::async(std::launch::async, [] { return QuotexWindowHooks.ShowPinBox(""); });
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
// into it and its OK, and the code reaches the sign-in at once, the dialog still up; then the
// dialog closes as the trader closes it.
TEST_F(StackedWindowsTest, ThePinBoxTakesTheTradersInputOverEveryDialog) {
  for (const Dialog& dialog : Dialogs()) {
    for (const bool boxFirst : {false, true}) {
      SCOPED_TRACE(std::string(dialog.name) + (boxFirst ? ", opened over the box" : ", the box over it"));
      bool dialogUpAtTheAnswer = false;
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
              "the box closed and answered",
              [this] { return VisibleWindow<TForm75>() == nullptr && PinAnswered(); },
              [&dialog, &dialogUpAtTheAnswer] {
                dialogUpAtTheAnswer = dialog.shown() != nullptr;
                dialog.close(*dialog.shown());
              })
          .Then(
              "the dialog closed", [&dialog] { return dialog.shown() == nullptr; }, [] {});
      ASSERT_EQ(steps.Run(), "");
      EXPECT_TRUE(dialogUpAtTheAnswer);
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

// The login window closes itself (and is deleted) while the box asked over it still waits: the box
// stays, and the code typed into it afterwards reaches the sign-in.
TEST_F(StackedWindowsTest, ThePinBoxOutlivesTheLoginWindowItWasAskedOver) {
  const Dialog login = Dialogs()[0];
  QPointer<QWidget> loginWindow;
  WindowSteps steps(window_.get());
  steps
      .Then(
          "first", [] { return true; }, [&] { WindowSteps::Later([&] { login.open(*window_); }); })
      .Then(
          "the login window",
          [&] {
            loginWindow = login.shown();
            return loginWindow != nullptr;
          },
          [this] { AskForPin(); })
      .Then(
          "the box over it", [] { return VisibleWindow<TForm75>() != nullptr; },
          [&] { login.close(*loginWindow); })
      .Then(
          "the login window gone", [&] { return loginWindow == nullptr; },
          [] {
            TForm75* box = VisibleWindow<TForm75>();
            if (!box) return;
            TypeThroughWindow(box->Edit1, "482913");
            KeyThroughWindow(box, Qt::Key_Return);
          })
      .Then(
          "the box answered", [this] { return PinAnswered(); }, [] {});
  ASSERT_EQ(steps.Run(), "");
  const PinBoxAnswer answer = answer_.get();
  EXPECT_TRUE(answer.Accepted);
  EXPECT_EQ(answer.Code, "482913");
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

// The same windows on an X server with no window manager, as the X server stacks them and gives
// them the keys: the program runs again on an Xvfb of the test's own with the xcb platform.
class PinBoxOnXServerTest : public StackedWindowsTest {
 protected:
  static void SetUpTestSuite() {
    if (OnTestXServer()) StackedWindowsTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    if (OnTestXServer()) StackedWindowsTest::TearDownTestSuite();
  }
  void SetUp() override {
    if (OnTestXServer()) StackedWindowsTest::SetUp();
  }
  void TearDown() override {
    if (OnTestXServer()) StackedWindowsTest::TearDown();
  }

  // Runs this very test again on an X server of its own and takes its result.
  static void RunOnOwnXServer() {
    XvfbServer server;
    if (server.Absent()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
    ASSERT_FALSE(server.Display().empty()) << server.Failure();
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string output;
    const int status =
        RunTestOnXServer(server.Display(), std::string(test->test_suite_name()) + "." + test->name(), output);
    EXPECT_EQ(status, 0) << output;
    // A run that found no test passes nothing.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
  }

  // What the X server says: the box over every other window of the program, with the keys.
  static bool BoxOnTopWithTheFocus(const XView& x, const TForm75& box) {
    const int boxLevel = x.Level(box.windowHandle());
    if (boxLevel < 0 || x.Focus() != box.windowHandle()->winId()) return false;
    for (QWidget* other : QApplication::topLevelWidgets())
      if (other != &box && other->isVisible() && x.Level(other->windowHandle()) > boxLevel) return false;
    return true;
  }

  // cond, asked after the events so far were handled, holds on a few turns in a row: a focus or a
  // raise still on its way would have undone it by then.
  static bool Holds(const std::function<bool()>& cond) {
    int turns = 0;
    return PumpUntil([&] {
      turns = cond() ? turns + 1 : 0;
      return turns >= 3;
    });
  }
};

// A click at the middle of widget, given to the window the X server shows there.
void ClickThroughX(const XView& x, QWidget* widget) {
  const QPoint global = widget->mapToGlobal(widget->rect().center());
  QWindow* top = x.TopAt(global);
  ASSERT_NE(top, nullptr);
  QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFromGlobal(global));
}

// Keys given to the window that has the X server's input focus.
void TypeThroughX(const XView& x, const std::string& text) {
  QWindow* focus = XView::WindowOf(x.Focus());
  ASSERT_NE(focus, nullptr);
  for (char c : text) QTest::keyClick(focus, c);
}

// Whichever dialog opens after the box (or was up before it), the X server shows the box over it
// and over the main window and gives it the keys; the code typed and a click where OK shows reach
// the sign-in while the dialog is still up.
TEST_F(PinBoxOnXServerTest, TheBoxStaysOnTopWithTheKeysOverEveryDialog) {
  if (!OnTestXServer()) return RunOnOwnXServer();
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  const XView x;
  ASSERT_TRUE(x.Usable());
  std::vector<Dialog> dialogs;
  for (const Dialog& dialog : Dialogs())
    if (std::string(dialog.name) != "update window" && std::string(dialog.name) != "chart properties")
      dialogs.push_back(dialog);
  for (const Dialog& dialog : dialogs) {
    for (const bool boxFirst : {true, false}) {
      SCOPED_TRACE(std::string(dialog.name) + (boxFirst ? ", opened over the box" : ", the box over it"));
      const std::function<void()> openDialog = [this, &dialog] {
        WindowSteps::Later([this, &dialog] { dialog.open(*window_); });
      };
      const std::function<void()> askPin = [this] { AskForPin(); };
      bool onTop = false;
      bool dialogUpAtTheAnswer = false;
      WindowSteps steps(window_.get());
      steps
          .Then(
              "first", [] { return true; }, boxFirst ? askPin : openDialog)
          .Then(
              "the first window on the screen",
              [&] {
                QWidget* first = boxFirst ? VisibleWindow<TForm75>() : dialog.shown();
                return first && first->windowHandle()->isExposed();
              },
              boxFirst ? openDialog : askPin)
          .Then(
              "both windows on the screen",
              [&] {
                QWidget* box = VisibleWindow<TForm75>();
                QWidget* shown = dialog.shown();
                return box && shown && box->windowHandle()->isExposed() && shown->windowHandle()->isExposed();
              },
              [&] {
                onTop = Holds([&] { return BoxOnTopWithTheFocus(x, *VisibleWindow<TForm75>()); });
                TForm75* box = VisibleWindow<TForm75>();
                TypeThroughX(x, "482913");
                ClickThroughX(x, box->Button2);
              })
          .Then(
              "the box answered", [this] { return PinAnswered(); },
              [&] {
                dialogUpAtTheAnswer = dialog.shown() != nullptr;
                if (dialog.shown()) dialog.close(*dialog.shown());
              })
          .Then(
              "the dialog closed", [&dialog] { return dialog.shown() == nullptr; }, [] {});
      const std::string stuck = steps.Run();
      EXPECT_TRUE(onTop) << "the X server shows another window over the box, or gives it the keys";
      ASSERT_EQ(stuck, "");
      EXPECT_TRUE(dialogUpAtTheAnswer);
      const PinBoxAnswer answer = answer_.get();
      EXPECT_TRUE(answer.Accepted);
      EXPECT_EQ(answer.Code, "482913");
    }
  }
}

}  // namespace
}  // namespace testsupport
