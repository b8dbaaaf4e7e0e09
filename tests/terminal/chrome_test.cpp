// The main window's chrome: dragging by the header with the screen scale, maximise and restore,
// the header menus and every entry, the navigation pane, the status bar and the chart menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <ctime>

#include "support/time_zone.h"
#include "sys/desktop.h"
#include "terminal/about_window.h"
#include "terminal/login_window.h"
#include "ui/dialogs.h"
#include "ui/form_base.h"
#include "window_fixture.h"

namespace {

using testsupport::Answered;
using testsupport::PumpFor;
using testsupport::PumpUntil;

// The desktop opener is replaced by one that records each URL and reports success. Entries that
// open pages or folders are captured without launching anything.
class ChromeTest : public testsupport::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    sys::SetDesktopOpener([this](const std::string& url) {
      opened_.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    // Drag state and screen scale are static in the helper, so they are reset here; otherwise a
    // drag left open or a 1.5 scale would leak into the next test.
    ui::GlobalDragHelper::StopDrag();
    ui::GlobalDragHelper::SetScreenScaleForTesting(0);
    sys::SetDesktopOpener({});
    // Tests here overwrite the modal hook with lambdas that capture their locals by reference. It
    // is reset to one that records the window's object name and closes it.
    ui::Dialogs().Modal = [](ui::FormBase& window) {
      Answered().ModalWindows.push_back(window.objectName().toStdString());
      window.close();
    };
    WindowTest::TearDown();
  }

  // Clicks the entry text of menu, which must be open.
  static void ClickEntry(QMenu* menu, const char* text) {
    // Popups show asynchronously, hence the wait. The entry is matched on its exact text, and it
    // is clicked at the centre of its action geometry in menu coordinates.
    ASSERT_TRUE(PumpUntil([menu] { return menu->isVisible(); }));
    for (QAction* action : menu->actions()) {
      if (action->text() != QLatin1String(text)) continue;
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
      return;
    }
    // FAIL returns from the function, which works here because the function returns void.
    FAIL() << "no entry " << text;
  }

  void ClickMenu(const char* button, QMenu* menu, const char* entry) {
    QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton);
    ClickEntry(menu, entry);
    // The short pump lets the triggered entry's queued work run before the next menu is opened.
    PumpFor(std::chrono::milliseconds(5));
  }

  // With SARVELION_PICTURE_DIR set, the window as drawn is saved there.
  void SavePicture(const char* name) {
    // Does nothing unless the variable is set. The 100 ms pump lets pending paints land before the
    // grab.
    if (const char* folder = std::getenv("SARVELION_PICTURE_DIR")) {
      PumpFor(std::chrono::milliseconds(100));
      Window().grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name));
    }
  }

  std::vector<std::string> opened_;
};

TEST_F(ChromeTest, HeaderDragMovesTheWindowByTheCursorTravel) {
  QWidget* header = Window().HeaderPanel();
  const QPoint start = Window().pos();
  const QPoint press(300, 12);
  const QPoint pressGlobal = header->mapToGlobal(press);
  QTest::mousePress(header, Qt::LeftButton, {}, press);
  EXPECT_TRUE(ui::GlobalDragHelper::Dragging());
  // Targets are given as offsets from the press in global coordinates, then mapped back into the
  // header. Window travel should equal cursor travel: +30, +20 moves the window to start + (30,
  // 20).
  QTest::mouseMove(header, header->mapFromGlobal(pressGlobal + QPoint(30, 20)));
  EXPECT_TRUE(PumpUntil([&] { return Window().pos() == start + QPoint(30, 20); }));
  // Offsets are measured from the press, not added to each other, so the window lands at start +
  // (-15, 40).
  QTest::mouseMove(header, header->mapFromGlobal(pressGlobal + QPoint(-15, 40)));
  EXPECT_TRUE(PumpUntil([&] { return Window().pos() == start + QPoint(-15, 40); }));
  QTest::mouseRelease(header, Qt::LeftButton, {}, header->mapFromGlobal(pressGlobal + QPoint(-15, 40)));
  EXPECT_FALSE(ui::GlobalDragHelper::Dragging());
  const QPoint after = Window().pos();
  // After release, moving the cursor no longer moves the window.
  QTest::mouseMove(header, header->mapFromGlobal(pressGlobal + QPoint(60, 60)));
  PumpFor(std::chrono::milliseconds(10));
  EXPECT_EQ(Window().pos(), after);

  // A right-button press starts no drag.
  QTest::mousePress(header, Qt::RightButton, {}, press);
  EXPECT_FALSE(ui::GlobalDragHelper::Dragging());
  QTest::mouseRelease(header, Qt::RightButton, {}, press);
}

TEST_F(ChromeTest, TheCursorTravelIsDividedByTheScreenScale) {
  ui::GlobalDragHelper::SetScreenScaleForTesting(1.5);
  Window().move(200, 100);
  using Message = ui::GlobalDragHelper::MouseMessage;
  // The press was at (300, 150) in screen units: 450, 225 physical pixels.
  ui::GlobalDragHelper::StartDrag(&Window(), {200 - 300, 100 - 150});
  // The physical point (480, 240) divided by 1.5 is (320, 160); adding (-100, -50) gives (220,
  // 110).
  ui::GlobalDragHelper::MouseProc(Message::Move, {450 + 30, 225 + 15});
  EXPECT_EQ(Window().pos(), QPoint(220, 110));
  // A second press while dragging is ignored; a right release ends the drag.
  ui::GlobalDragHelper::StartDrag(Find<QWidget>("Panel1"), {0, 0});
  // The second StartDrag is ignored, so the window moves with its old offset: (510, 225) / 1.5 =
  // (340, 150), then + (-100, -50) = (240, 100).
  ui::GlobalDragHelper::MouseProc(Message::Move, {450 + 60, 225});
  EXPECT_EQ(Window().pos(), QPoint(240, 100));
  ui::GlobalDragHelper::MouseProc(Message::RightUp, {0, 0});
  EXPECT_FALSE(ui::GlobalDragHelper::Dragging());
  // After the right release, moves are ignored and the window stays at (240, 100).
  ui::GlobalDragHelper::MouseProc(Message::Move, {0, 0});
  EXPECT_EQ(Window().pos(), QPoint(240, 100));
}

TEST_F(ChromeTest, MaximiseCoversTheWorkAreaAndRestoreGoesBack) {
  auto* maximize = Find<ui::GlyphButton>("MaximizeButton");
  const QRect normal = Window().geometry();
  QTest::mouseClick(maximize, Qt::LeftButton);
  EXPECT_TRUE(Window().isMaximized());
  // The available geometry leaves out task bars. The window manager applies the geometry later,
  // hence the pump; the width is printed on failure.
  const QRect work = Window().screen()->availableGeometry();
  EXPECT_TRUE(PumpUntil([&] { return Window().geometry() == work; })) << Window().geometry().width();
  EXPECT_EQ(maximize->CurrentGlyph(), ui::GlyphButton::Glyph::Restore);
  QTest::mouseClick(maximize, Qt::LeftButton);
  EXPECT_FALSE(Window().isMaximized());
  EXPECT_TRUE(PumpUntil([&] { return Window().geometry() == normal; }));
  EXPECT_EQ(maximize->CurrentGlyph(), ui::GlyphButton::Glyph::Maximize);

  QTest::mouseClick(Find<ui::GlyphButton>("MinimizeButton"), Qt::LeftButton);
  EXPECT_TRUE(Window().isMinimized());
}

TEST_F(ChromeTest, HeaderMenusOpenUnderTheirOwnButtons) {
  for (const auto& [button, menu] :
       {std::pair{"FileMenu", Window().PopupMenuFile}, std::pair{"ToolMenu", Window().PopupMenuTools},
        std::pair{"HelpMenu", Window().PopupMenuHelp}}) {
    auto* b = Find<QPushButton>(button);
    QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([m = menu] { return m->isVisible(); })) << button;
    // Each menu opens with its top-left corner at its own button's bottom-left, in global
    // coordinates.
    EXPECT_EQ(menu->pos(), b->mapToGlobal(QPoint(0, b->height()))) << button;
    menu->close();
  }
}

TEST_F(ChromeTest, MenuEntriesOpenTheirWindowsAndPages) {
  ClickMenu("ToolMenu", Window().PopupMenuTools, "Options");
  ClickMenu("HelpMenu", Window().PopupMenuHelp, "Check for updates");
  ClickMenu("HelpMenu", Window().PopupMenuHelp, "About Sarvelion");
  // These three entries open modal windows, which are listed by object name in the order they were
  // shown.
  EXPECT_EQ(Answered().ModalWindows,
            (std::vector<std::string>{"OptionWindow", "UpdateWindow1", "AboutWindow"}));

  ClickMenu("HelpMenu", Window().PopupMenuHelp, "View Help");
  ClickMenu("HelpMenu", Window().PopupMenuHelp, "Contact Support");
  // The folder entry passes a file URL; toLocalFile turns it back into the path under the test's
  // home folder.
  ClickMenu("FileMenu", Window().PopupMenuFile, "Open Data Folder");
  ASSERT_EQ(opened_.size(), 3u);
  EXPECT_EQ(opened_[0], "https://docs.sarvelion.com/");
  EXPECT_EQ(opened_[1], "https://www.sarvelion.com/contactus");
  EXPECT_EQ(QUrl(QString::fromStdString(opened_[2])).toLocalFile().toStdString(),
            (home_ / "Sarvelion").string());
}

TEST_F(ChromeTest, DialogsAreNewEachTimeAndReleasedWhenClosed) {
  // QPointer turns null when its dialog is deleted, which lets the test see each dialog released.
  std::vector<QPointer<ui::FormBase>> windows;
  std::vector<std::string> captions;
  ui::Dialogs().Modal = [&](ui::FormBase& window) {
    windows.emplace_back(&window);
    captions.push_back(window.Caption());
    EXPECT_EQ(window.parentWidget(), &Window());
    window.close();
  };
  for (const char* entry : {"Bot", "Indicators", "Objects"}) {
    Window().ChartPopup->popup(Window().mapToGlobal(QPoint(400, 300)));
    ClickEntry(Window().ChartPopup, entry);
  }
  ClickMenu("HelpMenu", Window().PopupMenuHelp, "About Sarvelion");
  ClickMenu("HelpMenu", Window().PopupMenuHelp, "About Sarvelion");
  // The "Objects" entry opens a dialog captioned "Chart Objects". Two About clicks give two
  // captions, each from a newly made dialog.
  EXPECT_EQ(captions, (std::vector<std::string>{"Bot", "Indicators", "Chart Objects", "About", "About"}));
  // The closed dialogs go at the next pass of the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(PumpUntil(
      [&] { return std::all_of(windows.begin(), windows.end(), [](const auto& w) { return w.isNull(); }); }));
}

TEST_F(ChromeTest, LoginButtonFillsTheLoginWindowFromTheSession) {
  // The session credentials are set before the click and cleared at the end, so later tests start
  // without them.
  myclass->UserId = std::string("trader@example.com");
  myclass->UserPassword = std::string("secret-1");
  std::string email;
  std::string password;
  ui::Dialogs().Modal = [&](ui::FormBase& window) {
    auto* login = dynamic_cast<TLoginWindow*>(&window);
    ASSERT_NE(login, nullptr);
    email = login->Edit1->text().toStdString();
    password = login->Edit2->text().toStdString();
    window.close();
  };
  QTest::mouseClick(Find<QPushButton>("LoginButton"), Qt::LeftButton);
  EXPECT_EQ(email, "trader@example.com");
  EXPECT_EQ(password, "secret-1");
  myclass->UserId = std::string();
  myclass->UserPassword = std::string();
}

TEST_F(ChromeTest, LogoutForgetsTheServiceLoginAndExitClosesTheWindow) {
  myclass->ServiceLoggedIn = true;
  ClickMenu("FileMenu", Window().PopupMenuFile, "Logout");
  EXPECT_FALSE(myclass->ServiceLoggedIn);
  ClickMenu("FileMenu", Window().PopupMenuFile, "Exit");
  EXPECT_FALSE(Window().isVisible());
}

TEST_F(ChromeTest, NavigationButtonsShowOneSidePageOrTheTrader) {
  auto* side = Find<QWidget>("Panel6");
  struct Page {
    const char* button;
    const char* page;
  };
  for (const Page& p : {Page{"SpeedButton3", "Panel15"}, Page{"SpeedButton2", "Panel16"},
                        Page{"SpeedButton5", "Panel18"}, Page{"SpeedButton9", "Panel20"}}) {
    QTest::mouseClick(Find<QToolButton>(p.button), Qt::LeftButton);
    // Each navigation button widens the side panel to 200, checks itself and shows its own page
    // alone.
    EXPECT_TRUE(PumpUntil([side] { return side->width() == 200; })) << p.button << " " << side->width();
    EXPECT_TRUE(Find<QToolButton>(p.button)->isChecked());
    for (const char* other : {"Panel15", "Panel16", "Panel18", "Panel20"})
      EXPECT_EQ(Find<QWidget>(other)->isVisible(), std::string(other) == p.page) << p.button << " " << other;
  }
  // The trader button collapses the side panel to 0 width, shows Panel1, hides CopyFrame and
  // unchecks the data-window button.
  QTest::mouseClick(Find<QToolButton>("TraderMenu"), Qt::LeftButton);
  EXPECT_TRUE(PumpUntil([side] { return side->width() == 0; }));
  EXPECT_TRUE(Find<QWidget>("Panel1")->isVisible());
  EXPECT_FALSE(Find<QWidget>("CopyFrame")->isVisible());
  EXPECT_FALSE(Find<QToolButton>("SpeedButton9")->isChecked());
}

TEST_F(ChromeTest, TheMenuButtonOpensTheNavigationPaneWithTheNamesAndClosesIt) {
  auto* pane = Find<QWidget>("MultiView1");
  auto* menu = Find<QToolButton>("MenuButton");
  ASSERT_NE(menu, nullptr);
  auto* trader = Find<QToolButton>("TraderMenu");
  struct Entry {
    const char* button;
    const char* name;
  };
  const Entry entries[] = {{"TraderMenu", "Trader"},        {"SpeedButton3", "Accounts"},
                           {"SpeedButton2", "Indicators"},  {"SpeedButton5", "Bots"},
                           {"SpeedButton9", "Data Window"}, {"OptionButton", "Options"}};
  // In the collapsed state the pane and every button are 45 pixels wide, and the data-window label
  // wraps onto two lines to fit.
  auto collapsed = [&] {
    EXPECT_EQ(pane->width(), 45);
    EXPECT_FALSE(menu->isChecked());
    EXPECT_EQ(Find<QToolButton>("SpeedButton9")->text(), QStringLiteral("Data\nWindow"));
    for (const Entry& e : entries) EXPECT_EQ(Find<QToolButton>(e.button)->width(), 45) << e.button;
  };
  // The menu button is at the top of the pane, above the first navigation button.
  EXPECT_EQ(menu->parentWidget(), pane);
  EXPECT_EQ(menu->y(), 0);
  EXPECT_LE(menu->geometry().bottom(), trader->y());
  collapsed();
  SavePicture("pane_collapsed.png");

  QTest::mouseClick(menu, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([pane] { return pane->width() > 45; }));
  EXPECT_TRUE(menu->isChecked());
  for (const Entry& e : entries) {
    auto* b = Find<QToolButton>(e.button);
    EXPECT_EQ(b->text(), QLatin1String(e.name)) << e.button;
    EXPECT_EQ(b->width(), pane->width()) << e.button;
    // The text fits the button with more than 10 pixels to spare.
    EXPECT_LT(b->fontMetrics().horizontalAdvance(b->text()) + 10, b->width()) << e.button;
  }
  SavePicture("pane_open.png");
  // The pane pushes the pages to its right; its buttons still work while it is open.
  auto* pages = Find<QWidget>("Splitter3");
  // The pages' left edge in window coordinates equals the pane's width: the pane pushes the pages
  // aside rather than covering them.
  EXPECT_TRUE(PumpUntil([&] { return pages->mapTo(&Window(), QPoint(0, 0)).x() == pane->width(); }))
      << pages->mapTo(&Window(), QPoint(0, 0)).x();
  QTest::mouseClick(Find<QToolButton>("SpeedButton3"), Qt::LeftButton);
  EXPECT_TRUE(PumpUntil([this] { return Find<QWidget>("Panel6")->width() == 200; }));
  EXPECT_TRUE(Find<QWidget>("Panel15")->isVisible());

  QTest::mouseClick(menu, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([pane] { return pane->width() == 45; }));
  collapsed();
  // Collapsing the pane keeps the side page that was chosen while it was open.
  EXPECT_TRUE(Find<QToolButton>("SpeedButton3")->isChecked());
}

TEST_F(ChromeTest, StatusBarShowsUtcTimeAndTheConnection) {
  // Five and a half hours from UTC: a local clock would show another hour.
  testsupport::ScopedTimeZone zone("IST-5:30");
  auto* date = Find<QLabel>("DateLabel");
  auto* connection = Find<QToolButton>("ConnectionLabel1");
  myclass->BrokerConnected = true;
  // The connection label follows the flag on a timer, so the test allows up to 3 seconds for it.
  ASSERT_TRUE(PumpUntil([connection] { return connection->text() == QLatin1String("Connected"); },
                        std::chrono::seconds(3)));
  const QRegularExpression form(QStringLiteral("^\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d$"));
  EXPECT_TRUE(form.match(date->text()).hasMatch()) << date->text().toStdString();
  // UTC, whatever the local zone: the hour matches gmtime's within the tick.
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  // In "dd-dd-dddd hh:mm:ss" the hour sits at characters 11 and 12.
  const int hour = date->text().mid(11, 2).toInt();
  // The label may have been drawn just before the hour turned. For example, a label hour of 23
  // against a UTC hour of 0 passes, since (23 + 1) % 24 = 0.
  EXPECT_TRUE(hour == utc.tm_hour || (hour + 1) % 24 == utc.tm_hour) << date->text().toStdString();
  myclass->BrokerConnected = false;
  ASSERT_TRUE(PumpUntil([connection] { return connection->text() == QLatin1String("Disconnected"); },
                        std::chrono::seconds(3)));
}

}  // namespace
