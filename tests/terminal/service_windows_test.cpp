// The login window against the fake service (accepted and refused logins, the stored login, the
// login button's two characters, the keyboard, a login that cannot be stored or sent) and the
// update window's check both ways.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "net/curl_library.h"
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
    // Pausing the supervisor stops its background rounds, so the only requests the fake service
    // sees are the ones these windows send; the untyped-close test relies on this when it expects
    // zero requests.
    supervisor_.Paused = true;
    Build();
  }
  // Reads every row of the Login table through a fresh main-database session, as (UserId,
  // Password) pairs in query order, so a test can check the whole stored set and not just the
  // newest row.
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

TEST_F(ServiceWindowsTest, ARefusedLoginIsNotStoredAndTheAcceptedOneIs) {
  StoreLogin("earlier@example.com", "earlier-secret");
  myclass->UserId = std::string("earlier@example.com");
  myclass->UserPassword = std::string("earlier-secret");
  // Every login POST now gets a 401 with an empty body, until Reset drops the script.
  service_->Script({{"rest", {{"POST api/brelvoint/LoginUser1", {{"status", 401}, {"body", ""}}}}}});
  TLoginWindow login(window_.get());
  login.show();
  // The spaces around the e-mail and the quotes in both fields test trimming and quoting. Only the
  // e-mail is trimmed; the password must arrive exactly as typed.
  QTest::keyClicks(login.Edit1, QStringLiteral("  o'neil@example.com "));
  QTest::keyClicks(login.Edit2, QStringLiteral(R"( pa"ss'word)"));
  // Return in the e-mail field logs in as the button does.
  QTest::keyClick(login.Edit1, Qt::Key_Return);
  // While the request is in flight the button stays disabled. The header already shows the first
  // two characters of the trimmed e-mail, before any answer arrives.
  EXPECT_FALSE(login.Button1->isEnabled());
  EXPECT_EQ(window_->LoginButton->text(), QStringLiteral("o'"));
  // The button is enabled again only once the request has ended, so this wait marks the answer.
  ASSERT_TRUE(PumpUntil([&] { return login.Button1->isEnabled(); }));
  EXPECT_TRUE(login.isVisible());
  EXPECT_EQ(login.StatusLabel->text(), QStringLiteral("Sarvelion api invalid login"));
  EXPECT_FALSE(myclass->ServiceLoggedIn);
  // The header no longer looks logged in, and the refused login replaces neither the stored one
  // nor the session's.
  EXPECT_EQ(window_->LoginButton->text(), QStringLiteral("Login"));
  EXPECT_EQ(StoredLogins(),
            (std::vector<std::pair<std::string, std::string>>{{"earlier@example.com", "earlier-secret"}}));
  EXPECT_EQ(myclass->UserId.Get(), "earlier@example.com");

  // With the script dropped, the fake service accepts. Return in the password field sends the
  // fields again exactly as they were typed.
  service_->Reset();
  QTest::keyClick(login.Edit2, Qt::Key_Return);
  ASSERT_TRUE(PumpUntil([&] { return !login.isVisible(); }));
  EXPECT_TRUE(myclass->ServiceLoggedIn);
  EXPECT_TRUE(Logged("Sarvelion account logged in successfully"));
  // The service's name for the user replaces the two characters.
  EXPECT_EQ(window_->LoginButton->text(), QStringLiteral("Service User"));
  // These are the JSON bodies sent to the login path. The last one belongs to the accepted
  // attempt.
  const auto logins = RestBodies("api/brelvoint/LoginUser1");
  ASSERT_FALSE(logins.empty());
  // The e-mail goes without the spaces around it; the password exactly as typed.
  EXPECT_EQ(logins.back()["UserName"], "o'neil@example.com");
  EXPECT_EQ(logins.back()["Password"], R"( pa"ss'word)");
  EXPECT_EQ(StoredLogins(),
            (std::vector<std::pair<std::string, std::string>>{{"o'neil@example.com", R"( pa"ss'word)"}}));
}

// A first start refused by the service: the window says why, and the next start asks again.
TEST_F(ServiceWindowsTest, AFirstStartWithAWrongPasswordAsksAgainAtTheNextStart) {
  service_->Script({{"rest", {{"POST api/brelvoint/LoginUser1", {{"status", 401}, {"body", ""}}}}}});
  // On a first start with no stored login, the program opens the login window by itself.
  ShowAndSettle();
  auto* login = Shown<TLoginWindow>("LoginWindow");
  ASSERT_NE(login, nullptr);
  QTest::keyClicks(login->Edit1, QStringLiteral("user@example.com"));
  QTest::keyClicks(login->Edit2, QStringLiteral("wrong"));
  QTest::keyClick(login->Edit2, Qt::Key_Return);
  ASSERT_TRUE(PumpUntil([&] { return login->Button1->isEnabled(); }));
  EXPECT_EQ(login->StatusLabel->text(), QStringLiteral("Sarvelion api invalid login"));
  EXPECT_EQ(window_->LoginButton->text(), QStringLiteral("Login"));
  QTest::keyClick(login->Edit2, Qt::Key_Escape);
  EXPECT_FALSE(login->isVisible());
  // Waits for background work, so a store still pending cannot land after the check below.
  ASSERT_TRUE(FinishBackgroundTasks());
  EXPECT_TRUE(StoredLogins().empty());

  // Rebuilds as a new process would: drop the window, forget the windows and answers seen so far,
  // reset the session state, then build against the same database. Since nothing was stored, the
  // first modal window is the login window again.
  window_.reset();
  shown_.clear();
  Answered().Clear();
  ResetSession();
  Build();
  ShowAndSettle();
  EXPECT_EQ(Answered().ModalWindows.front(), "LoginWindow");
}

TEST_F(ServiceWindowsTest, ClosingTheLoginWindowUntypedSendsNothing) {
  ShowAndSettle();
  auto* login = Shown<TLoginWindow>("LoginWindow");
  ASSERT_NE(login, nullptr);
  QTest::keyClick(login, Qt::Key_Escape);
  EXPECT_FALSE(login->isVisible());
  ASSERT_TRUE(FinishBackgroundTasks());
  // On failure, the requests the service did see are printed.
  EXPECT_EQ(service_->HttpRequests().size(), 0u) << service_->HttpRequests().dump();
}

TEST_F(ServiceWindowsTest, ALoginThatCannotBeStoredIsSaidInTheWindow) {
  {
    MainDatabaseSession session;
    // This trigger aborts every insert into Login with the given message, so storing the login
    // fails. The block ends the session before the window opens its own.
    session.Connection().Execute(
        "CREATE TRIGGER FullDisk BEFORE INSERT ON Login BEGIN SELECT RAISE(ABORT, 'database or disk is "
        "full'); END");
  }
  TLoginWindow login(window_.get());
  login.show();
  QTest::keyClicks(login.Edit1, QStringLiteral("user@example.com"));
  QTest::keyClicks(login.Edit2, QStringLiteral("secret"));
  QTest::mouseClick(login.Button1, Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return login.Button1->isEnabled(); }));
  // Logged in for this run, but the trader learns that the next start will ask again.
  EXPECT_TRUE(myclass->ServiceLoggedIn);
  EXPECT_TRUE(login.isVisible());
  const std::string said = login.StatusLabel->text().toStdString();
  // rfind from position 0 equals 0 only when the text starts with this prefix.
  EXPECT_EQ(said.rfind("Failed to store the login: ", 0), 0u) << said;
  EXPECT_NE(said.find("database or disk is full"), std::string::npos) << said;
  EXPECT_TRUE(Logged(said));
  EXPECT_TRUE(StoredLogins().empty());

  // A window closed while the service was asked: the reason comes in a message box.
  auto* closed = new TLoginWindow(window_.get());
  closed->Edit1->setText(QStringLiteral("user@example.com"));
  QTest::mouseClick(closed->Button1, Qt::LeftButton);
  delete closed;
  ASSERT_TRUE(PumpUntil([] { return !Answered().Messages.empty(); }));
  EXPECT_EQ(Answered().Messages.back(), said);
}

TEST_F(ServiceWindowsTest, ALibraryThatCannotBeLoadedIsNamedInTheWindow) {
  // The library name does not exist, so loading fails. Being static, the object lives for the rest
  // of the run, longer than the client built on it.
  static const net::CurlLibrary absent = net::LoadCurl("libsarvelion-absent-curl.so.4");
  HttpClient offline(absent);
  offline.BaseUrl = service_->BaseUrl();
  // The global client is swapped here and restored before any ASSERT. A failing ASSERT returns at
  // once and would otherwise leave the offline client in place for later tests.
  HttpClient* const working = client;
  client = &offline;
  TLoginWindow login(window_.get());
  login.show();
  QTest::keyClicks(login.Edit1, QStringLiteral("user@example.com"));
  QTest::keyClick(login.Edit1, Qt::Key_Return);
  const bool ended = PumpUntil([&] { return login.Button1->isEnabled(); });
  client = working;
  ASSERT_TRUE(ended);
  const std::string said = login.StatusLabel->text().toStdString();
  EXPECT_EQ(said.rfind("Sarvelion api error occured: libcurl could not be loaded: ", 0), 0u) << said;
  // The error text names the library that could not be loaded.
  EXPECT_NE(said.find("libsarvelion-absent-curl.so.4"), std::string::npos) << said;
  // The main window's log says why too.
  EXPECT_TRUE(Logged(said));
}

TEST_F(ServiceWindowsTest, AWindowClosedBeforeTheLoginEndsIsNotTouched) {
  auto* login = new TLoginWindow(window_.get());
  login->Edit1->setText(QStringLiteral("user@example.com"));
  // The window is deleted while its login request is still running.
  login->Button1->click();
  delete login;
  ASSERT_TRUE(PumpUntil([] { return Logged("Sarvelion account logged in successfully"); }));
  // A short extra pump lets any late callback aimed at the deleted window run before the test
  // ends.
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(myclass->ServiceLoggedIn);
}

TEST(FirstTwoCharactersTest, TakesWholeCharacters) {
  // Characters are counted as whole UTF-8 sequences, not bytes. The two-byte é and the four-byte
  // sequence each count as one. Empty and one-character inputs come back whole.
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
  // Parts compare as numbers, not text: 10 beats 9, and 2.9 is below 10. A missing part equals
  // zero (3.0 against 3.0.0). A part with no leading number, or an empty part, counts as zero
  // (3.x.1, 3..1, abc, the empty string). A number too large for an int still compares as larger
  // instead of throwing. A sign and a leading space are read, so -1 is below 0 and " 4" beats 3.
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

TEST(CompareVersionStringsTest, AVersionIsReadableWhenEveryPartStartsWithANumber) {
  // A trailing empty part after the last dot and text after a part's number (3.1-beta) are
  // allowed. An empty middle part, a leading dot, a leading letter or a part with no digit make
  // the version unknown.
  for (const char* readable : {"3.0.10", "3", " 4.1", "-1.0", "3.0.", "3.1-beta", "99999999999999999999"})
    EXPECT_TRUE(TUpdateWindow1::IsReadableVersion(readable)) << readable;
  for (const char* unknown : {"", "3.x.1", "v3.0", "3..1", ".3", "abc", "3.+"})
    EXPECT_FALSE(TUpdateWindow1::IsReadableVersion(unknown)) << unknown;
}

TEST_F(ServiceWindowsTest, TheUpdateCheckOffersTheDownloadOnlyForANewerVersion) {
  // The check logs in first, as the signed-in user.
  myclass->UserId = std::string("user@example.com");
  std::vector<std::string> opened;
  // Replaces the desktop opener with a recorder, so offering the download opens no browser. The
  // default is put back after the loop.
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
        Case{"2.9.9", "Sarvelion is up to date", false},
        Case{"3.x.1", "The newest version is unknown", false},
        Case{"", "The newest version is unknown", false}}) {
    // Each round scripts the version answer with an empty URL. The address opened is still the
    // service's base URL plus "download".
    service_->Script(
        {{"rest",
          {{"GET checkversion", {{"status", 200}, {"body", {{"Version", c.version}, {"URL", ""}}}}}}}});
    TUpdateWindow1 update(window_.get());
    update.show();
    EXPECT_EQ(update.Label2->text(), QStringLiteral("Current Version: 3.0.0"));
    update.Button1->click();
    // The check button hides as soon as it is clicked, before the answer comes.
    EXPECT_TRUE(update.Button1->isHidden());
    ASSERT_TRUE(PumpUntil([&] { return update.Label2->text() == QLatin1String(c.label); })) << c.version;
    // After the answer, exactly one of the two buttons shows: the download button for a newer
    // version, the check button otherwise.
    EXPECT_EQ(update.Button2->isVisible(), c.update) << c.version;
    EXPECT_EQ(update.Button1->isVisible(), !c.update) << c.version;
    if (c.update) update.Button2->click();
  }
  sys::SetDesktopOpener({});
  // Only the 3.0.1 round clicked download, so exactly one address was opened.
  EXPECT_EQ(opened, std::vector<std::string>{service_->BaseUrl() + "download"});
}

TEST_F(ServiceWindowsTest, AFailedUpdateCheckShowsNothing) {
  myclass->UserId = std::string("user@example.com");
  service_->Script({{"rest", {{"GET checkversion", {{"status", 500}, {"body", ""}}}}}});
  TUpdateWindow1 update(window_.get());
  update.show();
  update.Button1->click();
  // The 500 answer is logged as an API error. The extra pump then lets any late change to the
  // window arrive before the checks.
  ASSERT_TRUE(PumpUntil([] { return Logged("Sarvelion api error occured"); }));
  PumpFor(std::chrono::milliseconds(50));
  // A failed check leaves the label as it was and both buttons hidden.
  EXPECT_EQ(update.Label2->text(), QStringLiteral("Current Version: 3.0.0"));
  EXPECT_TRUE(update.Button1->isHidden());
  EXPECT_TRUE(update.Button2->isHidden());
}

}  // namespace
}  // namespace testsupport
