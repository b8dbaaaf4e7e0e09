// The login window against the fake service (accepted and refused logins, the stored login, the
// login button's two characters) and the update window's check both ways.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "startup_fixture.h"
#include "sys/desktop.h"
#include "terminal/login_window.h"
#include "terminal/update_window.h"

namespace testsupport {
namespace {

class ServiceWindowsTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    supervisor_.Paused = true;
    Build();
  }
  static std::vector<std::pair<std::string, std::string>> StoredLogins() {
    std::vector<std::pair<std::string, std::string>> rows;
    MainDatabaseSession session;
    db::Query query(session.Connection());
    query.SetSQL(statements::kLoginSelectAll);
    for (query.Open(); !query.Eof(); query.Next())
      rows.emplace_back(query.FieldByName("UserId").AsString(), query.FieldByName("Password").AsString());
    return rows;
  }
};

TEST_F(ServiceWindowsTest, ARefusedLoginKeepsTheWindowOpenAndSaysWhy) {
  service_->Script({{"rest", {{"POST api/brelvoint/LoginUser1", {{"status", 401}, {"body", ""}}}}}});
  TLoginWindow login(window_.get());
  login.show();
  login.Edit1->setText(QStringLiteral("o'neil@example.com"));
  login.Edit2->setText(QStringLiteral(R"(pa"ss'word)"));
  login.Button1->click();
  EXPECT_FALSE(login.Button1->isEnabled());
  EXPECT_EQ(window_->LoginButton->text(), QStringLiteral("o'"));
  ASSERT_TRUE(PumpUntil([&] { return login.Button1->isEnabled(); }));
  EXPECT_TRUE(login.isVisible());
  EXPECT_EQ(login.StatusLabel->text(), QStringLiteral("Sarvelion api invalid login"));
  EXPECT_FALSE(myclass->ServiceLoggedIn);
  // The login is remembered exactly as typed, whatever the service said.
  EXPECT_EQ(StoredLogins(),
            (std::vector<std::pair<std::string, std::string>>{{"o'neil@example.com", R"(pa"ss'word)"}}));

  service_->Reset();
  login.Button1->click();
  ASSERT_TRUE(PumpUntil([&] { return !login.isVisible(); }));
  EXPECT_TRUE(myclass->ServiceLoggedIn);
  EXPECT_TRUE(Logged("Sarvelion account logged in successfully"));
  // The service's name for the user replaces the two characters.
  EXPECT_EQ(window_->LoginButton->text(), QStringLiteral("Service User"));
  const auto logins = RestBodies("api/brelvoint/LoginUser1");
  ASSERT_FALSE(logins.empty());
  EXPECT_EQ(logins.back()["UserName"], "o'neil@example.com");
  EXPECT_EQ(logins.back()["Password"], R"(pa"ss'word)");
}

TEST_F(ServiceWindowsTest, AWindowClosedBeforeTheLoginEndsIsNotTouched) {
  auto* login = new TLoginWindow(window_.get());
  login->Edit1->setText(QStringLiteral("user@example.com"));
  login->Button1->click();
  delete login;
  ASSERT_TRUE(PumpUntil([] { return Logged("Sarvelion account logged in successfully"); }));
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(myclass->ServiceLoggedIn);
}

TEST(FirstTwoCharactersTest, TakesWholeCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"a", "a"},
      {"ab@example.com", "ab"},
      {"é@x.org", "é@"},
      {"\xF0\x9F\x98\x80xy", "\xF0\x9F\x98\x80x"}};
  for (const auto& [email, shown] : cases) EXPECT_EQ(FirstTwoCharacters(email), shown) << email;
}

TEST(CompareVersionStringsTest, ComparesPartByPartAndNeverThrows) {
  struct Case {
    const char* lhs;
    const char* rhs;
    int expected;
  };
  const std::vector<Case> cases = {{"3.0.10", "3.0.9", 1},
                                   {"3.0", "3.0.0", 0},
                                   {"3.1", "3.2.5", -1},
                                   {"V3.0", "v3.0", 0},
                                   {"3.0.0", "3.0.0", 0},
                                   {"3.x.1", "3.0.1", 0},
                                   {"abc", "0", 0},
                                   {"", "0.0", 0},
                                   {"3..1", "3.0.1", 0},
                                   {"3.0.", "3.0", 0},
                                   {"99999999999999999999", "1", 1},
                                   {"-1", "0", -1},
                                   {" 4", "3", 1},
                                   {"2.9", "10", -1}};
  for (const Case& c : cases)
    EXPECT_EQ(TUpdateWindow1::CompareVersionStrings(c.lhs, c.rhs), c.expected) << c.lhs << " vs " << c.rhs;
}

TEST_F(ServiceWindowsTest, TheUpdateCheckOffersTheDownloadOnlyForANewerVersion) {
  std::vector<std::string> opened;
  sys::SetDesktopOpener([&opened](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  struct Case {
    const char* version;
    const char* label;
    bool update;
  };
  for (const Case& c :
       {Case{"3.0.1", "New Version Available", true}, Case{"3.0.0", "Sarvelion is up to date", false},
        Case{"2.9.9", "Sarvelion is up to date", false}}) {
    service_->Script(
        {{"rest",
          {{"GET checkversion", {{"status", 200}, {"body", {{"Version", c.version}, {"URL", ""}}}}}}}});
    TUpdateWindow1 update(window_.get());
    update.show();
    EXPECT_EQ(update.Label2->text(), QStringLiteral("Current Version: 3.0.0"));
    update.Button1->click();
    EXPECT_TRUE(update.Button1->isHidden());
    ASSERT_TRUE(PumpUntil([&] { return update.Label2->text() == QLatin1String(c.label); })) << c.version;
    EXPECT_EQ(update.Button2->isVisible(), c.update) << c.version;
    EXPECT_EQ(update.Button1->isVisible(), !c.update) << c.version;
    if (c.update) update.Button2->click();
  }
  sys::SetDesktopOpener({});
  EXPECT_EQ(opened, std::vector<std::string>{service_->BaseUrl() + "download"});
}

TEST_F(ServiceWindowsTest, AFailedUpdateCheckShowsNothing) {
  service_->Script({{"rest", {{"GET checkversion", {{"status", 500}, {"body", ""}}}}}});
  TUpdateWindow1 update(window_.get());
  update.show();
  update.Button1->click();
  ASSERT_TRUE(PumpUntil([] { return Logged("Sarvelion api error occured"); }));
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(update.Label2->text(), QStringLiteral("Current Version: 3.0.0"));
  EXPECT_TRUE(update.Button1->isHidden());
  EXPECT_TRUE(update.Button2->isHidden());
}

}  // namespace
}  // namespace testsupport
