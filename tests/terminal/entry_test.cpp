// Application entry: window order and globals, the exception box, and the loop that ends with
// the main window (also while a PIN box waits for the trader).
#include "terminal/entry.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "answered_dialogs.h"
#include "concurrency/event.h"
#include "concurrency/pool.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/static.h"
#include "sys/settings.h"
#include "ui/dialogs.h"
#include "ui/dispatch.h"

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
#include "terminal/supervisor.h"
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
    // Each entry runs a supervisor of its own: its exit stops the supervisor for good, and the
    // process's one must stay usable for the tests after this one.
    if (!previousTimer_) previousTimer_ = timer;
    if (supervisor_) supervisor_->Stop();
    supervisor_ = std::make_unique<TimerClass>(true);
    timer = supervisor_.get();
  }
  void TearDown() override {
    EntrySeam() = DefaultEntrySteps();
    if (supervisor_) supervisor_->Stop();
    timer = previousTimer_;
    supervisor_.reset();
  }

  int Run() {
    char name[] = "sarvelion";
    char* argv[] = {name, nullptr};
    return FMXmain(1, argv);
  }

  std::vector<std::string> shown;
  std::unique_ptr<TimerClass> supervisor_;
  TimerClass* previousTimer_ = nullptr;
};

// Which windows exist at the main window's first paint.
class FirstPaintWatcher : public QObject {
 public:
  std::vector<bool> live_at_first_paint;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && live_at_first_paint.empty())
      for (QWidget* w : Globals()) live_at_first_paint.push_back(w != nullptr);
    return false;
  }
};

TEST_F(EntryTest, MakesTheMainWindowFirstAndTheOthersInOrderRightAfterItsFirstFrame) {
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
  FirstPaintWatcher watcher;
  const auto createMain = EntrySeam().windows.front().create;
  EntrySeam().windows.front().create = [&] {
    ui::FormBase* main = createMain();
    main->installEventFilter(&watcher);
    return main;
  };
  // Once the last window is made: which windows live, and whether the first show ran; then the
  // main window closes, before its first-show steps.
  std::vector<QPointer<QWidget>> windows;
  std::vector<bool> liveWhenAllMade;
  bool firstShowRanBeforeTheWindows = true;
  const auto createLast = EntrySeam().windows.back().create;
  EntrySeam().windows.back().create = [&] {
    ui::FormBase* last = createLast();
    for (QWidget* w : Globals()) {
      windows.emplace_back(w);
      liveWhenAllMade.push_back(w != nullptr);
    }
    firstShowRanBeforeTheWindows = Form60->FirstShowDone();
    Form60->close();
    return last;
  };

  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(created, kOrder);
  // The first frame has the main window alone; the others follow it, before the first show.
  std::vector<bool> mainAlone(13, false);
  mainAlone[0] = true;
  EXPECT_EQ(watcher.live_at_first_paint, mainAlone);
  EXPECT_EQ(liveWhenAllMade, std::vector<bool>(13, true));
  EXPECT_FALSE(firstShowRanBeforeTheWindows);
  ASSERT_EQ(captions.size(), 13u);
  EXPECT_EQ(captions[0], QStringLiteral("Sarvelion"));
  EXPECT_EQ(captions[12], QStringLiteral("PIN Code"));
  EXPECT_TRUE(shown.empty());

  // The windows go with the entry, and so do their globals.
  for (const QPointer<QWidget>& w : windows) EXPECT_TRUE(w.isNull());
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
  // Once every window is made.
  const auto createLast = EntrySeam().windows.back().create;
  EntrySeam().windows.back().create = [&] {
    ui::FormBase* last = createLast();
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
    return last;
  };

  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(mainShown);
  EXPECT_TRUE(othersHidden);
  EXPECT_TRUE(runningAfterDialogClosed);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(QApplication::quitOnLastWindowClosed());  // the test's application is left as it was
}

// The main window's close glyph, clicked through the window system while a sign-in waits for the
// trader in the PIN box, ends the program at once.
TEST_F(EntryTest, TheCloseGlyphEndsTheProgramWithThePinBoxOpen) {
  std::future<PinBoxAnswer> signIn;
  bool clicked = false;
  bool rescued = false;
  const auto createLast = EntrySeam().windows.back().create;
  EntrySeam().windows.back().create = [&] {
    ui::FormBase* last = createLast();
    // The sign-in's road: its thread asks for the box and waits for the answer.
    signIn = std::async(std::launch::async, [] { return ShowPinBox(""); });
    return last;
  };
  const auto openBox = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = dynamic_cast<TForm75*>(w); box && box->isVisible()) return box;
    return static_cast<TForm75*>(nullptr);
  };
  QTimer click;
  QObject::connect(&click, &QTimer::timeout, [&] {
    if (clicked || !Form60 || !openBox()) return;
    clicked = true;
    QWidget* glyph = Form60->CloseButton();
    QTest::mouseClick(Form60->windowHandle(), Qt::LeftButton, {},
                      glyph->mapTo(Form60, glyph->rect().center()));
  });
  click.start(20);
  // A close that never came: the box is cancelled and the window closed, so the test ends.
  QTimer rescue;
  rescue.setSingleShot(true);
  QObject::connect(&rescue, &QTimer::timeout, [&] {
    rescued = true;
    if (TForm75* box = openBox()) box->Button1Click();
    if (Form60) Form60->close();
  });
  rescue.start(20000);

  EXPECT_EQ(Run(), 0);
  click.stop();
  rescue.stop();
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(rescued) << "the close glyph did nothing while the PIN box was open";
  ASSERT_TRUE(signIn.valid());
  EXPECT_FALSE(signIn.get().Accepted);
}

// A sign-in that reaches the code request once the main window has closed (its task still at work
// while the sessions end) opens no PIN box: it ends as cancelled, logged, and the program ends.
TEST_F(EntryTest, APinAskedAfterTheMainWindowClosedOpensNoBox) {
  concurrency::Event mainClosed;
  std::atomic<bool> answered{false};
  PinBoxAnswer answer{true, "not asked"};
  bool boxShown = false;
  const std::size_t logMark = GundraLog->Entries.size();
  const auto createLast = EntrySeam().windows.back().create;
  EntrySeam().windows.back().create = [&] {
    ui::FormBase* last = createLast();
    concurrency::RunTask([&] {
      mainClosed.Wait();
      answer = ShowPinBox("");
      answered = true;
    });
    QTimer::singleShot(50, [&mainClosed] {
      QWidget* glyph = Form60->CloseButton();
      QTest::mouseClick(Form60->windowHandle(), Qt::LeftButton, {},
                        glyph->mapTo(Form60, glyph->rect().center()));
      mainClosed.Set();
    });
    return last;
  };
  // A box that showed is cancelled, so that the test ends.
  QTimer rescue;
  QObject::connect(&rescue, &QTimer::timeout, [&boxShown] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = dynamic_cast<TForm75*>(w); box && box->isVisible()) {
        boxShown = true;
        box->Button1Click();
      }
    }
  });
  rescue.start(20);

  EXPECT_EQ(Run(), 0);
  rescue.stop();
  ASSERT_TRUE(answered);
  EXPECT_FALSE(boxShown) << "a PIN box opened behind the closed main window";
  EXPECT_FALSE(answer.Accepted);
  bool logged = false;
  for (std::size_t i = logMark; i < GundraLog->Entries.size(); ++i)
    logged = logged || GundraLog->Entries[i]->Message == "Quotex PIN box not shown: the program is closing";
  EXPECT_TRUE(logged);
}

// A message box asked for while the program closes (an add's failure handed over by its task as
// the sessions end) is not shown: its loop would hold the process behind the closed main window.
TEST_F(EntryTest, AMessageBoxAskedWhileTheProgramClosesDoesNotHoldTheProcess) {
  // Real message boxes; the start's modal windows are still answered at once.
  const ui::DialogSeam answering = ui::Dialogs();
  ui::Dialogs().Message = ui::DefaultDialogs().Message;
  std::atomic<bool> asked{false};
  bool rescued = false;
  const auto createLast = EntrySeam().windows.back().create;
  EntrySeam().windows.back().create = [&] {
    ui::FormBase* last = createLast();
    // As the add's task: it ends once the main window has closed, and says why on the UI thread.
    concurrency::RunTask([&asked] {
      while (Form60 && Form60->isVisible()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ui::Synchronize([] { ui::ShowMessage("Failed to add account. Please try again"); });
      asked = true;
    });
    QTimer::singleShot(50, [] {
      QWidget* glyph = Form60->CloseButton();
      QTest::mouseClick(Form60->windowHandle(), Qt::LeftButton, {},
                        glyph->mapTo(Form60, glyph->rect().center()));
    });
    return last;
  };
  // A box that showed is closed, so that the test ends (the start's own boxes too: this test
  // program has no socket modules to load).
  QTimer rescue;
  QObject::connect(&rescue, &QTimer::timeout, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      if (box->property("text").toString().startsWith(QStringLiteral("Failed to add account")))
        rescued = true;
      box->close();
    }
  });
  rescue.start(500);

  EXPECT_EQ(Run(), 0);
  rescue.stop();
  ui::Dialogs() = answering;
  EXPECT_TRUE(asked);
  EXPECT_FALSE(rescued) << "a message box held the closing program";
}

std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets or clears the file's immutable flag, which even a process allowed to write every file
// (root) cannot write through; false when the file system or the process cannot set it.
bool SetImmutable(const std::filesystem::path& file, bool on) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

// Whether this process can open file for writing.
bool Writable(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The entry over a data folder that cannot be used: a folder of its own for each case, the
// built modules, and the test's data folder back afterwards.
class UnusableDataTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    ModuleFilesSeam() = ModuleFiles{SARVELION_SOCKET_MODULE, SARVELION_SERVER_MODULE};
    SetTemplatePauseForTesting([](std::chrono::milliseconds) {});
    previousHome_ = std::getenv("SARVELION_DATA_HOME") ? std::getenv("SARVELION_DATA_HOME") : "";
    root_ = std::filesystem::temp_directory_path() / ("sarvelion-unusable-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    onshow = false;
    testsupport::Answered().Clear();
    logMark_ = GundraLog->Entries.size();
  }
  void TearDown() override {
    ui::Dialogs().Message = [](const std::string& text) { testsupport::Answered().Messages.push_back(text); };
    if (!immutable_.empty()) SetImmutable(immutable_, false);
    std::filesystem::remove_all(root_);
    setenv("SARVELION_DATA_HOME", previousHome_.c_str(), 1);
    sys::ReloadSettings();
    SetTemplatePauseForTesting({});
    ModuleFilesSeam() = ModuleFiles{};
    onshow = false;
    EntryTest::TearDown();
  }

  void UseDataHome(const std::filesystem::path& home) {
    setenv("SARVELION_DATA_HOME", home.c_str(), 1);
    sys::ReloadSettings();
  }

  // data.db of the data home, written from the template as a first start writes it.
  std::filesystem::path StoredDataFile(const std::filesystem::path& home) {
    UseDataHome(home);
    db::Connection connection;
    std::string error;
    EXPECT_TRUE(PrepareMainDatabase(connection, error)) << error;
    return home / "Sarvelion" / "Data" / "data.db";
  }

  bool LoggedSince(const std::string& message) const {
    for (std::size_t i = logMark_; i < GundraLog->Entries.size(); ++i)
      if (GundraLog->Entries[i]->Message.find(message) != std::string::npos) return true;
    return false;
  }

  std::filesystem::path root_;
  std::filesystem::path immutable_;
  std::string previousHome_;
  std::size_t logMark_ = 0;
};

TEST_F(UnusableDataTest, AFolderOrDataFileThatCannotBeUsedIsNamedAndTheProgramEndsWithAFailure) {
  struct Case {
    const char* what;
    std::filesystem::path named;  // the folder or file the message must name
    std::string reason;           // part of the engine's or the system's reason
  };
  std::vector<Case> cases;

  // The data home is a file, so the folders cannot be made under it.
  const auto fileHome = root_ / "home-is-a-file";
  std::ofstream(fileHome) << "not a folder";
  cases.push_back({"folder", fileHome / "Sarvelion" / "Data", "Not a directory"});

  const auto damagedHome = root_ / "damaged";
  const auto damaged = damagedHome / "Sarvelion" / "Data" / "data.db";
  std::filesystem::create_directories(damaged.parent_path());
  std::ofstream(damaged, std::ios::binary) << std::string(4096, 'x');
  cases.push_back({"unopenable", damaged, "wrong key or not a database file"});

  const auto readOnlyHome = root_ / "read-only";
  const auto readOnly = StoredDataFile(readOnlyHome);
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
  if (Writable(readOnly)) {
    // A process that may write any file (root) still cannot write an immutable one.
    ASSERT_TRUE(SetImmutable(readOnly, true)) << "cannot make data.db read-only for this process";
    immutable_ = readOnly;
  }
  ASSERT_FALSE(Writable(readOnly));
  cases.push_back({"read-only", readOnly, "readonly"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = std::filesystem::is_regular_file(c.named) ? FileBytes(c.named) : std::string();
    UseDataHome(c.what == std::string("folder") ? fileHome
                                                : c.named.parent_path().parent_path().parent_path());
    onshow = false;
    myclass->ServiceLoggedIn = false;
    testsupport::Answered().Clear();
    logMark_ = GundraLog->Entries.size();
    bool firstShowRanAtMessage = true;
    ui::Dialogs().Message = [&firstShowRanAtMessage](const std::string& text) {
      testsupport::Answered().Messages.push_back(text);
      firstShowRanAtMessage = Form60 && Form60->FirstShowDone();
    };

    EXPECT_EQ(Run(), TForm60::kDataUnusableExitStatus);

    ASSERT_EQ(testsupport::Answered().Messages.size(), 1u);
    const std::string& message = testsupport::Answered().Messages[0];
    EXPECT_NE(message.find(c.named.string()), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_TRUE(LoggedSince(c.named.string()));
    // Nothing else ran: no first-show step, no login or add-account window, no session.
    EXPECT_FALSE(firstShowRanAtMessage);
    EXPECT_TRUE(testsupport::Answered().ModalWindows.empty());
    EXPECT_FALSE(LoggedSince("Showing log in window"));
    EXPECT_FALSE(myclass->ServiceLoggedIn);
    EXPECT_TRUE(shown.empty());
    // What was there is left as it was.
    if (!before.empty()) {
      EXPECT_EQ(FileBytes(c.named), before);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(fileHome / "Sarvelion"));
}

}  // namespace
