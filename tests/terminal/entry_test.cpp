// Application entry: window order and globals, the exception box, and the loop that ends with
// the main window.
#include "terminal/entry.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <stdexcept>
#include <vector>

#include "terminal/about_window.h"
#include "terminal/add_account_window.h"
#include "terminal/bot_window.h"
#include "terminal/chart_property_window.h"
#include "terminal/database_module.h"
#include "terminal/history_grid_window.h"
#include "terminal/indicator_window.h"
#include "terminal/login_window.h"
#include "terminal/main_window.h"
#include "terminal/object_window.h"
#include "terminal/option_window.h"
#include "terminal/pin_box.h"
#include "terminal/update_window.h"

namespace {

std::vector<QWidget*> Globals() {
  return {Form60,          Form63,    Form65,       OptionWindow,  LoginWindow, ChartPropertyWindow,
          IndicatorWindow, BotWindow, ObjectWindow, UpdateWindow1, AboutWindow, Form74,
          Form75};
}

const std::vector<QString> kOrder = {
    "Form60",          "Form63",    "Form65",       "OptionWindow",  "LoginWindow", "ChartPropertyWindow",
    "IndicatorWindow", "BotWindow", "ObjectWindow", "UpdateWindow1", "AboutWindow", "Form74",
    "Form75"};

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EntrySeam() = DefaultEntrySteps();
    EntrySeam().show_exception = [this](const std::string& m) { shown.push_back(m); };
  }
  void TearDown() override { EntrySeam() = DefaultEntrySteps(); }

  int Run() {
    char name[] = "sarvelion";
    char* argv[] = {name, nullptr};
    return FMXmain(1, argv);
  }

  std::vector<std::string> shown;
};

// Watches the main window's show: by then every window must exist.
class ShowWatcher : public QObject {
 public:
  std::vector<QPointer<QWidget>> windows;
  std::vector<bool> live_at_show;
  bool shown = false;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && !shown) {
      shown = true;
      for (QWidget* w : Globals()) {
        windows.emplace_back(w);
        live_at_show.push_back(w != nullptr);
      }
      QTimer::singleShot(0, static_cast<QWidget*>(watched), &QWidget::close);
    }
    return false;
  }
};

TEST_F(EntryTest, CreatesEveryWindowInOrderBeforeTheMainWindowShows) {
  std::vector<QString> created;
  std::vector<QString> captions;
  for (WindowStep& step : EntrySeam().windows) {
    step.create = [original = step.create, &created, &captions] {
      ui::FormBase* window = original();
      created.push_back(window->objectName());
      captions.push_back(QString::fromStdString(window->Caption()));
      return window;
    };
  }
  ShowWatcher watcher;
  const auto createMain = EntrySeam().windows.front().create;
  EntrySeam().windows.front().create = [&] {
    ui::FormBase* main = createMain();
    main->installEventFilter(&watcher);
    return main;
  };

  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(created, kOrder);
  ASSERT_TRUE(watcher.shown);
  EXPECT_EQ(watcher.live_at_show, std::vector<bool>(13, true));
  EXPECT_EQ(captions[0], QStringLiteral("Sarvelion"));
  EXPECT_EQ(captions[12], QStringLiteral("PIN Code"));
  EXPECT_TRUE(shown.empty());

  // The windows go with the entry, and so do their globals.
  for (const QPointer<QWidget>& w : watcher.windows) EXPECT_TRUE(w.isNull());
  for (QWidget* w : Globals()) EXPECT_EQ(w, nullptr);
}

TEST_F(EntryTest, AnExceptionInAWindowConstructorIsShownOnceAndEndsTheEntry) {
  struct Case {
    std::function<void()> raise;
    std::string message;
  };
  const Case cases[] = {
      {[] { throw std::runtime_error("Failed to load DLL"); }, "Failed to load DLL"},
      {[] { throw 7; }, ""},
  };
  for (const Case& c : cases) {
    SetUp();
    QPointer<QWidget> main;
    bool laterCreated = false;
    EntrySeam().windows[0].create = [original = EntrySeam().windows[0].create, &main] {
      ui::FormBase* window = original();
      main = window;
      return window;
    };
    EntrySeam().windows[4].create = [raise = c.raise]() -> ui::FormBase* {
      raise();
      return nullptr;
    };
    EntrySeam().windows[5].create = [&]() -> ui::FormBase* {
      laterCreated = true;
      return nullptr;
    };

    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(shown, std::vector<std::string>{c.message});
    EXPECT_FALSE(laterCreated);
    EXPECT_TRUE(main.isNull());
    EXPECT_EQ(Form60, nullptr);
    EXPECT_EQ(LoginWindow, nullptr);
    shown.clear();
  }
}

TEST_F(EntryTest, OnlyClosingTheMainWindowEndsTheLoop) {
  bool mainShown = false;
  bool othersHidden = true;
  bool runningAfterDialogClosed = false;
  QTimer::singleShot(0, [&] {
    mainShown = Form60 && Form60->isVisible();
    for (QWidget* w : Globals()) {
      if (w && w != Form60 && w->isVisible()) othersHidden = false;
    }
    // With the main window hidden, the add-account window opens and closes as the last window
    // on screen; the loop goes on.
    Form60->hide();
    Form65->show();
    Form65->close();
    QTimer::singleShot(20, [&] {
      runningAfterDialogClosed = true;
      // The main window closes while another window is open: the loop ends all the same.
      AboutWindow->show();
      Form60->close();
    });
  });

  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(mainShown);
  EXPECT_TRUE(othersHidden);
  EXPECT_TRUE(runningAfterDialogClosed);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(QApplication::quitOnLastWindowClosed());  // the test's application is left as it was
}

}  // namespace
