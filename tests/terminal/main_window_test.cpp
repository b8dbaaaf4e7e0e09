// The main window's construction prepares the database: folders, first-start template, the
// main connection's parameters; a file that does not open is reported and left alone. Its
// minimum size keeps every control usable, whatever size the window system gives it.
#include "terminal/main_window.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

}  // namespace
