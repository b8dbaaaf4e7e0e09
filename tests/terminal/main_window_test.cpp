// The main window's construction prepares the database: folders, first-start template, the
// main connection's parameters; a file that does not open is reported and left alone.
#include "terminal/main_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/local_database.h"
#include "core/logger.h"
#include "core/static.h"
#include "support/pump.h"
#include "sys/settings.h"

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
