// Module loading, GUIDs, clocks and the checks before the desktop opens an address or folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "sys/clock.h"
#include "sys/desktop.h"
#include "sys/guid.h"
#include "sys/module.h"

namespace {

// This is a bare name, without a slash, so loading it searches beside the program first.
const char kFixtureModule[] = "SarvelionFixtureModule.so";

// A bare name found beside the program loads from there, and Path gives its full path. Symbol
// gives a typed function pointer, or null for an export the module lacks.
TEST(Module, BareNameIsFoundBesideTheProgram) {
  sys::Module module;
  ASSERT_TRUE(module.Load(kFixtureModule)) << module.Error();
  EXPECT_EQ(module.Path(), sys::ProgramFolder() + "/" + kFixtureModule);
  auto add = module.Symbol<int (*)(int, int)>("FixtureAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  EXPECT_EQ(module.Symbol<int (*)()>("NoSuchExport"), nullptr);
}

// libm.so.6 is not beside the program, so the bare name falls through to the library search path,
// and Path keeps the name as it was given.
TEST(Module, BareNameFallsBackToTheLibraryPath) {
  sys::Module module;
  ASSERT_TRUE(module.Load("libm.so.6")) << module.Error();
  EXPECT_EQ(module.Path(), "libm.so.6");
  auto cosine = module.Symbol<double (*)(double)>("cos");
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
}

// For a bare name, the error lists both the program-folder path and the library path that were
// tried. A name with a slash is tried only as written. Symbol on a module that failed to load
// gives null.
TEST(Module, MissingModuleReportsEveryPlaceTried) {
  sys::Module module;
  EXPECT_FALSE(module.Load("NoSuchModule.so"));
  EXPECT_FALSE(module.IsLoaded());
  EXPECT_NE(module.Error().find(sys::ProgramFolder() + "/NoSuchModule.so"), std::string::npos)
      << module.Error();
  EXPECT_NE(module.Error().find("library path"), std::string::npos) << module.Error();
  EXPECT_EQ(module.Symbol<int (*)()>("FixtureAdd"), nullptr);

  EXPECT_FALSE(module.Load("/nonexistent/NoSuchModule.so"));
  EXPECT_NE(module.Error().find("/nonexistent/NoSuchModule.so"), std::string::npos);
  EXPECT_EQ(module.Error().find("library path"), std::string::npos) << "a path is loaded only as given";
}

// After a move the source reports not loaded and the target resolves symbols. Unload then makes
// lookups on the target give null.
TEST(Module, MoveHandsOverTheLoadedModule) {
  sys::Module first;
  ASSERT_TRUE(first.Load(kFixtureModule)) << first.Error();
  sys::Module second = std::move(first);
  EXPECT_FALSE(first.IsLoaded());
  ASSERT_NE(second.Symbol<int (*)(int, int)>("FixtureAdd"), nullptr);
  second.Unload();
  EXPECT_EQ(second.Symbol<int (*)(int, int)>("FixtureAdd"), nullptr);
}

// The version sits in the top four bits of Data3 and must be 4. The variant sits in the top two
// bits of Data4[0] and must be binary 10. All 16 bytes form a set key, so any repeat among 1000
// GUIDs shows up.
TEST(Guid, RandomVersionFourAndUnique) {
  std::set<std::vector<uint8_t>> seen;
  for (int i = 0; i < 1000; ++i) {
    std::optional<sys::Guid> guid = sys::NewGuid();
    ASSERT_TRUE(guid.has_value());
    EXPECT_EQ(guid->Data3 >> 12, 4) << "version";
    EXPECT_EQ(guid->Data4[0] & 0xC0, 0x80) << "variant";
    std::vector<uint8_t> key{static_cast<uint8_t>(guid->Data1 >> 24), static_cast<uint8_t>(guid->Data1 >> 16),
                             static_cast<uint8_t>(guid->Data1 >> 8),  static_cast<uint8_t>(guid->Data1),
                             static_cast<uint8_t>(guid->Data2 >> 8),  static_cast<uint8_t>(guid->Data2),
                             static_cast<uint8_t>(guid->Data3 >> 8),  static_cast<uint8_t>(guid->Data3)};
    key.insert(key.end(), guid->Data4, guid->Data4 + 8);
    EXPECT_TRUE(seen.insert(key).second) << "repeated GUID";
  }
}

// Milliseconds of the system clock, which both Unix times read; std::time reads a coarser clock
// that may lag a tick behind it.
int64_t SystemClockMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Both Unix times must fall between two system-clock readings. Seconds are compared against whole
// seconds, for example before = 1700000000500 gives a lower bound of 1700000000.
TEST(Clock, UnixTimeInSecondsAndMilliseconds) {
  const int64_t before = SystemClockMilliseconds();
  const int64_t seconds = sys::UnixSeconds();
  const auto millis = static_cast<int64_t>(sys::UnixMilliseconds());
  const int64_t after = SystemClockMilliseconds();
  EXPECT_GE(seconds, before / 1000);
  EXPECT_LE(seconds, after / 1000);
  EXPECT_GE(millis, before);
  EXPECT_LE(millis, after);

  // A test's clock stands where it was set until it is given back.
  sys::SetClockForTests(1700000000999);
  EXPECT_EQ(sys::UnixMilliseconds(), 1700000000999u);
  EXPECT_EQ(sys::UnixSeconds(), 1700000000);
  sys::SetClockForTests(0);
  EXPECT_GE(static_cast<int64_t>(sys::UnixMilliseconds()), after);
}

// Each URL handed to the desktop opener is recorded in opened and answered with openerResult.
// TearDown passes nullptr to give the opener back.
class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    sys::SetDesktopOpener([this](const std::string& url) {
      opened.push_back(url);
      return openerResult;
    });
  }
  void TearDown() override { sys::SetDesktopOpener(nullptr); }

  std::vector<std::string> opened;
  bool openerResult = true;
};

// Only http and https, in any case, with a host and no spaces, are accepted. The count of opened
// shows that refused texts never reach the opener.
TEST_F(Desktop, OnlyWebAddressesReachTheBrowser) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const Case cases[] = {
      {"https://sarvelion.com/download", true},
      {"http://sarvelion.com/contactus", true},
      {"HTTPS://sarvelion.com/", true},
      {"https://sarvelion.com/a;b$(id)", true},  // handed over as data, never to a shell
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://sarvelion.com/", false},
      {"https://", false},
      {"https://exa mple.com/", false},
      {"sarvelion.com; rm -rf ~", false},
      {"-oProxyCommand=x", false},
      {"", false},
  };
  for (const Case& c : cases) {
    opened.clear();
    EXPECT_EQ(sys::OpenInBrowser(c.url), c.accepted) << c.url;
    EXPECT_EQ(opened.size(), c.accepted ? 1u : 0u) << c.url;
    if (c.accepted && !opened.empty()) {
      EXPECT_EQ(opened[0].rfind("http", 0), 0u) << opened[0];
    }
  }
}

// The opener's false is passed back to the caller, even though the URL did reach the opener once.
TEST_F(Desktop, OpenerFailureIsReported) {
  openerResult = false;
  EXPECT_FALSE(sys::OpenInBrowser("https://sarvelion.com/"));
  EXPECT_EQ(opened.size(), 1u);
}

TEST_F(Desktop, OnlyExistingFoldersReachTheFileManager) {
  const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "sarvelion desktop test";
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "data.db";
  std::ofstream(file) << "x";

  EXPECT_TRUE(sys::OpenFolder(folder.string()));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].rfind("file:///", 0), 0u) << opened[0];
  EXPECT_NE(opened[0].find("sarvelion%20desktop%20test"), std::string::npos) << opened[0];

  opened.clear();
  EXPECT_FALSE(sys::OpenFolder(file.string()));
  EXPECT_FALSE(sys::OpenFolder((folder / "missing").string()));
  EXPECT_FALSE(sys::OpenFolder(""));
  EXPECT_TRUE(opened.empty());
  std::filesystem::remove_all(folder);
}

}  // namespace
