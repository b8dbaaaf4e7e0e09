// The main window's construction prepares the database: folders, first-start template, the
// main connection's parameters; a file that does not open is reported and left alone. Its
// minimum size keeps every control usable, whatever size the window system gives it.
#include "terminal/main_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/local_database.h"
#include "core/logger.h"
#include "core/static.h"
#include "support/pump.h"
#include "sys/settings.h"
#include "terminal/deriv_trade_panel.h"
#include "terminal/quotex_trade_panel.h"
#include "terminal/stored_rows.h"
#include "window_fixture.h"

namespace fs = std::filesystem;

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("sarvelion-main-" + std::to_string(::getpid()));
    fs::remove_all(home_);
    previous_ = std::getenv("SARVELION_DATA_HOME") ? std::getenv("SARVELION_DATA_HOME") : "";
    setenv("SARVELION_DATA_HOME", home_.c_str(), 1);
    sys::ReloadSettings();
    SetTemplatePauseForTesting([](std::chrono::milliseconds) {});
  }
  void TearDown() override {
    SetTemplatePauseForTesting({});
    setenv("SARVELION_DATA_HOME", previous_.c_str(), 1);
    sys::ReloadSettings();
    fs::remove_all(home_);
  }
  fs::path DataFile() const { return home_ / "Sarvelion" / "Data" / "data.db"; }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path home_;
  std::string previous_;
};

TEST_F(MainWindowTest, FirstStartWritesTheEncryptedTemplateAndBindsTheMainConnection) {
  {
    TForm60 window;
    EXPECT_EQ(myclass->Database, window.FDConnection1.get());
    EXPECT_EQ(myclass->Query, window.FDQuery1.get());
    // data.db is prepared beside the UI thread; its parameters are set once that ended.
    ASSERT_TRUE(testsupport::PumpUntil([&window] { return window.DatabasePrepared(); }));
    EXPECT_EQ(window.FDConnection1->Params().Value("Database"), DataFile().string());
    EXPECT_EQ(window.FDConnection1->Params().Value("DriverID"), "SQLite");
    EXPECT_FALSE(window.FDConnection1->IsOpen());
  }
  EXPECT_EQ(myclass->Database, nullptr);
  ASSERT_TRUE(fs::exists(DataFile()));
  EXPECT_NE(Read(DataFile()).rfind("SQLite format 3", 0), 0u);
}

TEST_F(MainWindowTest, AFileThatDoesNotOpenIsReportedAndLeftUntouched) {
  fs::create_directories(DataFile().parent_path());
  const std::string garbage(8192, 'x');
  std::ofstream(DataFile(), std::ios::binary) << garbage;
  const std::size_t before = GundraLog->Entries.size();
  onshow = false;
  TForm60 window;
  // Reported once the window is up and the preparation ended.
  window.show();
  auto reported = [before, this] {
    for (std::size_t i = before; i < GundraLog->Entries.size(); ++i)
      if (GundraLog->Entries[i]->Message.find(DataFile().string()) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(testsupport::PumpUntil(reported));
  EXPECT_EQ(Read(DataFile()), garbage);
  onshow = false;
}

}  // namespace

namespace {

using MainWindowSizeTest = testsupport::WindowTest;

// Whether widget has at least the height its text needs and lies inside the window.
::testing::AssertionResult Usable(QWidget* widget, QWidget* window) {
  if (!widget) return ::testing::AssertionFailure() << "missing";
  const QRect place(widget->mapTo(window, QPoint(0, 0)), widget->size());
  if (widget->height() < widget->minimumSizeHint().height())
    return ::testing::AssertionFailure()
           << "in a window of " << window->width() << "x" << window->height() << " (minimum "
           << window->minimumWidth() << "x" << window->minimumHeight()
           << "): " << widget->objectName().toStdString() << " is " << widget->height()
           << " px high, its text needs " << widget->minimumSizeHint().height();
  if (!window->rect().contains(place))
    return ::testing::AssertionFailure()
           << widget->objectName().toStdString() << " reaches out of the window";
  return ::testing::AssertionSuccess();
}

TEST_F(MainWindowSizeTest, EveryControlStaysUsableAtTheMinimumWhateverTheWindowSystemGives) {
  TForm60& window = Window();
  // A netbook's 1024 x 600 screen holds the whole window.
  EXPECT_LE(window.minimumWidth(), 1024);
  EXPECT_LE(window.minimumHeight(), 600);
  for (const char* broker : {"Binary", "Quotex"}) {
    myclass->BrokerType = std::string(broker);
    window.SendOrderGridInitilize();
    QWidget* panel = std::string(broker) == "Binary" ? static_cast<QWidget*>(window.RiseFallPanel)
                                                     : static_cast<QWidget*>(window.QuotexPanel);
    // Sizes as the window system sets them: X without a window manager ignores the minimum.
    for (const QSize asked : {QSize(1024, 600), QSize(700, 450), QSize(300, 200)}) {
      SCOPED_TRACE(std::string(broker) + " " + std::to_string(asked.width()) + "x" +
                   std::to_string(asked.height()));
      const QSize before = window.size();
      window.windowHandle()->resize(asked);
      // The window system's size arrives, then the window's own answer to it.
      ASSERT_TRUE(testsupport::PumpUntil([&] {
        return window.size() != before && window.width() >= std::min(asked.width(), 1024) &&
               window.width() >= window.minimumWidth() && window.height() >= window.minimumHeight();
      }));
      testsupport::PumpFor(std::chrono::milliseconds(20));
      for (const char* name : {"ComboBox1", "Edit1", "Edit2", "CheckBoxAllowEqual"}) {
        if (auto* control = panel->findChild<QWidget*>(QString::fromLatin1(name))) {
          EXPECT_TRUE(Usable(control, &window));
        }
      }
      for (QWidget* control :
           std::initializer_list<QWidget*>{window.RiseLabel, window.RiseButton, window.FallButton,
                                           window.OrderRefusalLabel, window.PriceLabel})
        EXPECT_TRUE(Usable(control, &window));
      // The chart area keeps two tabs beside the strip's buttons.
      EXPECT_GE(window.TabHeader1->width(), 2 * window.TabWidth + 3 * window.ButtonWidth);
    }
  }
}

// The width a control's text needs on one line: a button's or a label's that does not wrap.
int TextWidth(QWidget* widget) {
  if (auto* button = qobject_cast<QAbstractButton*>(widget))
    return button->fontMetrics().horizontalAdvance(button->text());
  if (auto* label = qobject_cast<QLabel*>(widget); label && !label->wordWrap())
    return label->fontMetrics().horizontalAdvance(label->text());
  return 0;
}

// Whether widget is whole where it stands: nothing of it cut by the window, a parent or a
// scrolled view, and at least as wide as its text needs.
::testing::AssertionResult Whole(QWidget* widget, QWidget* window) {
  const ::testing::AssertionResult usable = Usable(widget, window);
  if (!usable) return usable;
  const std::string name = widget->objectName().toStdString();
  if (!widget->isVisible()) return ::testing::AssertionFailure() << name << " is not shown";
  if (widget->visibleRegion().boundingRect() != widget->rect())
    return ::testing::AssertionFailure()
           << name << " is cut to " << widget->visibleRegion().boundingRect().width() << "x"
           << widget->visibleRegion().boundingRect().height() << " of " << widget->width() << "x"
           << widget->height();
  if (widget->width() < TextWidth(widget))
    return ::testing::AssertionFailure()
           << name << " is " << widget->width() << " px wide, its text needs " << TextWidth(widget);
  return ::testing::AssertionSuccess();
}

TEST_F(MainWindowSizeTest, AtTheSmallestSizeEveryControlIsWholeWithEitherPanelAndTheAccountsPane) {
  TForm60& window = Window();
  testsupport::StoreAccount({"VRTC9876543210", "Binary", "Demo", false, "good-token"}, "");
  testsupport::StoreAccount({"31415926", "Quotex", "Demo", false, "", "trader@example.com", "secret"}, "");
  window.ClearAndLoadList();
  ASSERT_EQ(window.ListView1->count(), 2);
  int row = 0;
  for (const char* broker : {"Binary", "Quotex"}) {
    myclass->BrokerType = std::string(broker);
    window.SendOrderGridInitilize();
    for (const bool paneOpen : {true, false}) {
      SCOPED_TRACE(std::string(broker) + (paneOpen ? ", Accounts pane open" : ", Accounts pane closed"));
      QTest::mouseClick(paneOpen ? window.SpeedButton3 : window.TraderMenu, Qt::LeftButton);
      ASSERT_TRUE(testsupport::PumpUntil([&] { return window.ListView1->isVisible() == paneOpen; }));
      // The areas laid out for the pane, as they are by the time a user drags the window's edge.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      // The window system's size for the smallest the user can ask for, then the window's answer.
      window.windowHandle()->resize(QSize(100, 100));
      ASSERT_TRUE(testsupport::PumpUntil([&] {
        // As a user who keeps dragging the edge: a size asked for before the last layout pass
        // stops at the minimum of that moment, so ask again until the window sits at its own.
        if (window.windowHandle()->size() != window.minimumSize())
          window.windowHandle()->resize(QSize(100, 100));
        return window.size() == window.minimumSize() && window.windowHandle()->size() == window.size();
      })) << window.width()
          << "x" << window.height() << " (minimum " << window.minimumWidth() << "x" << window.minimumHeight()
          << ", window system " << window.windowHandle()->width() << "x" << window.windowHandle()->height()
          << ", its minimum " << window.windowHandle()->minimumWidth() << "x"
          << window.windowHandle()->minimumHeight() << ")";
      // The clock's text (its first may come any moment), then the layout that makes room for it:
      // a text set posts its layout request at once.
      ASSERT_TRUE(testsupport::PumpUntil([&] { return !window.DateLabel->text().isEmpty(); }));
      QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      EXPECT_LE(window.minimumWidth(), 1024);
      EXPECT_LE(window.minimumHeight(), 600);
      for (QWidget* control : std::initializer_list<QWidget*>{
               window.RiseButton, window.FallButton, window.PriceLabel, window.DateLabel,
               window.ConnectionLabel1, window.LoginButton, window.CloseButton()})
        EXPECT_TRUE(Whole(control, &window));
      // The Orders grid shows its header, rows and the balance under them.
      EXPECT_TRUE(Whole(window.OrderGrid, &window));
      EXPECT_GE(window.OrderGrid->height(), 4 * 25);
      if (!paneOpen) {
        EXPECT_FALSE(window.ListView1->isVisible());
        continue;
      }
      EXPECT_TRUE(Whole(window.AddAccountButton, &window));
      for (int i = 0; i < window.ListView1->count(); ++i) {
        QWidget* item = window.ListView1->itemWidget(window.ListView1->item(i));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(Whole(item->findChild<QLabel*>(QStringLiteral("AccountIdLabel")), &window));
        EXPECT_TRUE(Whole(item->findChild<QPushButton*>(QStringLiteral("AccountLoginButton")), &window));
      }
      // A click on a Login button through the window makes its account the active one.
      QWidget* item = window.ListView1->itemWidget(window.ListView1->item(row));
      QTest::mouseClick(item->findChild<QPushButton*>(QStringLiteral("AccountLoginButton")), Qt::LeftButton);
      EXPECT_EQ(myclass->BrokerAccountId.Get(), row == 0 ? "VRTC9876543210" : "31415926");
      ++row;
    }
  }
}

}  // namespace
