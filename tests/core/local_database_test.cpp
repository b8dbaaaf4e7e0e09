// The local database: first start, keys, connection parameters, the main-connection lock,
// every statement of the terminal against a template copy, and the option tables.
#include "core/local_database.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "concurrency/thread_priority.h"
#include "core/database_statements.h"
#include "core/database_template.h"
#include "core/options_store.h"
#include "core/static.h"
#include "db/error.h"
#include "db/query.h"
#include "sys/settings.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace st = statements;

// Reads the whole file as raw bytes, so tests can compare it with the template or with itself
// before and after a step.
std::vector<unsigned char> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Tests compare this list as a vector, so both the names and the order Items gives them are
// checked.
std::vector<std::string> ParamNames(const db::Connection& c) {
  std::vector<std::string> names;
  for (const auto& item : c.Params().Items()) names.push_back(item.first);
  return names;
}

// The rows a select returns.
int64_t RowCount(db::Connection& c, std::string_view sql, const db::Bindings& values = {}) {
  // Each binding is applied by name before Open. The rows are counted by stepping to Eof, so sql
  // must be a select.
  db::Query q(c);
  q.SetSQL(sql);
  for (const auto& [name, value] : values) q.Bind(name, value);
  int64_t rows = 0;
  for (q.Open(); !q.Eof(); q.Next()) ++rows;
  return rows;
}

// The options of the session state, as one comparable value.
struct Options {
  // The defaulted operator== compares every field, so one expectation checks all options. Field
  // order must match the positional initialisers of kDefaultOptions and kChangedOptions and the
  // braced list in OptionsOf.
  bool AutoTradingEnabled, DesktopNotificationEnabled, SoundEnabled, CopyTradingEnabled, SourcePublisher,
      FixedAmountEnabled;
  double FixedAmount, PercentageAmount;
  bool ConnectorEnabled, TradeAmountFromConnectorEnabled, ConnectorFixedAmountEnabled;
  double ConnectorFixedAmount, ConnectorPercentageAmount;
  bool SendOrderAutomatically;
  int32_t MaxStep;
  double Factor;
  bool EmailEnabled;
  std::string To1, ServerAddress, UserEmail, Password1;
  bool operator==(const Options&) const = default;
};

// Positional, in field order: FixedAmount 10, PercentageAmount 2, ConnectorFixedAmount 10,
// ConnectorPercentageAmount 2, MaxStep 5, Factor 2.0 and four empty texts. Tests expect
// ReadOptions on a fresh template to produce exactly these values.
const Options kDefaultOptions{false, true, true,  false, true, true,  10, 2,  false, true, true,
                              10,    2,    false, 5,     2.0,  false, "", "", "",    ""};

// Copies every field into the session state. Tests preset a state that differs from the defaults,
// so a field that ReadOptions leaves untouched makes the comparison fail.
void Apply(const Options& o, Static& s) {
  s.AutoTradingEnabled = o.AutoTradingEnabled;
  s.DesktopNotificationEnabled = o.DesktopNotificationEnabled;
  s.SoundEnabled = o.SoundEnabled;
  s.CopyTradingEnabled = o.CopyTradingEnabled;
  s.SourcePublisher = o.SourcePublisher;
  s.FixedAmountEnabled = o.FixedAmountEnabled;
  s.FixedAmount = o.FixedAmount;
  s.PercentageAmount = o.PercentageAmount;
  s.ConnectorEnabled = o.ConnectorEnabled;
  s.TradeAmountFromConnectorEnabled = o.TradeAmountFromConnectorEnabled;
  s.ConnectorFixedAmountEnabled = o.ConnectorFixedAmountEnabled;
  s.ConnectorFixedAmount = o.ConnectorFixedAmount;
  s.ConnectorPercentageAmount = o.ConnectorPercentageAmount;
  s.SendOrderAutomatically = o.SendOrderAutomatically;
  s.MaxStep = o.MaxStep;
  s.Factor = o.Factor;
  s.EmailEnabled = o.EmailEnabled;
  s.To1 = o.To1;
  s.ServerAddress = o.ServerAddress;
  s.UserEmail = o.UserEmail;
  s.Password1 = o.Password1;
}

Options OptionsOf(const Static& s) {
  // The four text fields are read through Get() so they compare as plain strings.
  return {s.AutoTradingEnabled,
          s.DesktopNotificationEnabled,
          s.SoundEnabled,
          s.CopyTradingEnabled,
          s.SourcePublisher,
          s.FixedAmountEnabled,
          s.FixedAmount,
          s.PercentageAmount,
          s.ConnectorEnabled,
          s.TradeAmountFromConnectorEnabled,
          s.ConnectorFixedAmountEnabled,
          s.ConnectorFixedAmount,
          s.ConnectorPercentageAmount,
          s.SendOrderAutomatically,
          s.MaxStep,
          s.Factor,
          s.EmailEnabled,
          s.To1.Get(),
          s.ServerAddress.Get(),
          s.UserEmail.Get(),
          s.Password1.Get()};
}

// Every option away from its default.
const Options kChangedOptions{true,
                              false,
                              false,
                              true,
                              false,
                              false,
                              12.5,
                              3,
                              true,
                              false,
                              false,
                              7.25,
                              4,
                              true,
                              9,
                              1.5,
                              true,
                              "o'neil@example.com",
                              "smtp.example.com",
                              "me@example.com",
                              "it's secret"};

// Each test gets its own data home, named by process id and test name, so tests never share a
// data.db and a leftover folder is wiped at start.
class LocalDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::temp_directory_path() / ("sarvelion-home-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(home_);
    fs::create_directories(home_);
    // Points the data home at the test folder and clears any runtime key, so the build key is used
    // unless a test sets one. Settings are reloaded after each environment change so the change is
    // seen.
    setenv("SARVELION_DATA_HOME", home_.c_str(), 1);
    unsetenv("SARVELION_DB_KEY");
    sys::ReloadSettings();
    // The hook replaces the real pause. It records each requested length and whether data.db
    // already existed at that moment, which shows whether the template is written before or after
    // the pause.
    SetTemplatePauseForTesting([this](std::chrono::milliseconds pause) {
      pauses_.push_back(pause);
      fileExistedDuringPause_ = fs::exists(DataPath());
    });
  }
  // Undoes SetUp in reverse: the hook is cleared first, so no later preparation calls into a
  // destroyed fixture.
  void TearDown() override {
    SetTemplatePauseForTesting({});
    unsetenv("SARVELION_DB_KEY");
    unsetenv("SARVELION_DATA_HOME");
    sys::ReloadSettings();
    fs::remove_all(home_);
  }

  // The layout expected under the data home: Sarvelion/Data/data.db.
  fs::path DataPath() const { return home_ / "Sarvelion" / "Data" / "data.db"; }

  // The main connection on a fresh copy of the template.
  db::Connection& Fresh() {
    std::string error;
    // EXPECT rather than ASSERT, because a function returning a reference cannot use ASSERT; main_
    // is returned even on failure.
    EXPECT_TRUE(PrepareMainDatabase(main_, error)) << error;
    return main_;
  }

  // One main connection per test; tests pass it to the functions under test and read back its
  // parameters.
  fs::path home_;
  db::Connection main_;
  std::vector<std::chrono::milliseconds> pauses_;
  bool fileExistedDuringPause_ = false;
};

TEST_F(LocalDatabaseTest, FirstStartWritesTheTemplateAfterThePauseAndOptionsReadTheDefaults) {
  // Nothing exists yet, so this is a true first start.
  ASSERT_FALSE(fs::exists(home_ / "Sarvelion"));
  std::string error;
  ASSERT_TRUE(PrepareMainDatabase(main_, error)) << error;

  // Exactly one pause of 2000 ms, and data.db was absent during it, so the file is written only
  // after the pause ends.
  ASSERT_EQ(pauses_.size(), 1u);
  EXPECT_EQ(pauses_[0], 2000ms);
  EXPECT_FALSE(fileExistedDuringPause_);
  // The written file equals the template image byte for byte, so the key was not changed on this
  // start.
  const std::vector<unsigned char> bytes = FileBytes(DataPath());
  const std::span<const unsigned char> image = DatabaseTemplate();
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), image.begin(), image.end()));
  // The file must not start with the plain SQLite header text that an unkeyed file would have.
  const std::string plain = "SQLite format 3";
  ASSERT_GT(bytes.size(), plain.size());
  EXPECT_FALSE(std::equal(plain.begin(), plain.end(), bytes.begin()));
  EXPECT_EQ(std::distance(fs::directory_iterator(DataPath().parent_path()), fs::directory_iterator()), 1)
      << "a temporary file was left beside data.db";

  // The main connection gets exactly these six parameters in this order. There is no OpenMode,
  // unlike MakeOwnConnection.
  EXPECT_EQ(ParamNames(main_), (std::vector<std::string>{"Database", "User_Name", "Password", "LockingMode",
                                                         "Synchronous", "DriverID"}));
  EXPECT_EQ(main_.Params().Value("Database"), DataPath().string());
  EXPECT_EQ(main_.Params().Value("User_Name"), "admin");
  // With no runtime key set, the password is the build default.
  EXPECT_EQ(main_.Params().Value("Password"), sys::DefaultSetting("SARVELION_DB_KEY"));
  EXPECT_EQ(main_.Params().Value("LockingMode"), "Normal");
  EXPECT_EQ(main_.Params().Value("Synchronous"), "Normal");
  EXPECT_EQ(main_.Params().Value("DriverID"), "SQLite");
  // Preparing only checks and sets parameters; it leaves the connection closed for sessions to
  // open.
  EXPECT_FALSE(main_.IsOpen());

  // The state is preset to kChangedOptions, so every field must be overwritten for it to equal the
  // defaults read from the fresh template.
  Static state;
  Apply(kChangedOptions, state);
  ReadOptions(main_, state);
  EXPECT_TRUE(OptionsOf(state) == kDefaultOptions);
  // ReadOptions closes the connection again when it is done.
  EXPECT_FALSE(main_.IsOpen());

  // The next start finds the file and neither waits nor writes.
  ASSERT_TRUE(PrepareMainDatabase(main_, error)) << error;
  // The pause count stays at 1, so the existing file was neither waited for nor rewritten.
  EXPECT_EQ(pauses_.size(), 1u);
}

TEST_F(LocalDatabaseTest, CopiesThatAKilledFirstStartLeftAreRemovedAndALiveWritersCopyStays) {
  // Sets up leftovers of a start that died. "data.db." plus a six-character name and its
  // "-journal" must be removed. Other suffixes, a "-wal" file and copies named after another file
  // must be kept.
  const fs::path folder = DataPath().parent_path();
  fs::create_directories(folder);
  const auto touch = [&](const std::string& name) { std::ofstream(folder / name) << "partial"; };
  touch("data.db.Ab3xYz");
  touch("data.db.Ab3xYz-journal");
  touch("data.db.q1W2e3");
  touch("data.db.notes");       // not a copy's name
  touch("data.db.Ab3xYz-wal");  // not a copy's journal
  touch("other.db.Ab3xYz");     // another file's name
  // A start that is still writing its copy holds the lock on it.
  const int live = ::open((folder / "data.db.L1veW2").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  std::string error;
  ASSERT_TRUE(PrepareMainDatabase(main_, error)) << error;
  ::close(live);

  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.insert(entry.path().filename().string());
  // What remains: the new data.db, the three look-alikes and the locked copy; the three unlocked
  // copies are gone.
  EXPECT_EQ(left, (std::set<std::string>{"data.db", "data.db.notes", "data.db.Ab3xYz-wal", "other.db.Ab3xYz",
                                         "data.db.L1veW2"}));
}

TEST_F(LocalDatabaseTest, AFileThatDoesNotOpenIsReportedAndLeftUntouched) {
  fs::create_directories(DataPath().parent_path());
  // The template re-keyed with another key stands for a file written under another key.
  {
    // Writes the template as data.db, then re-keys it with another key. The result is a
    // well-formed file that the build key cannot open.
    std::ofstream out(DataPath(), std::ios::binary);
    std::span<const unsigned char> image = DatabaseTemplate();
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  {
    db::Connection other;
    other.Params().Add("Database", DataPath().string());
    other.Params().Add("Password", sys::DefaultSetting("SARVELION_DB_KEY"));
    other.Open();
    other.ChangePassword("another key");
  }
  const std::vector<unsigned char> before = FileBytes(DataPath());

  std::string error;
  // Preparation fails, and the error text names the file path.
  EXPECT_FALSE(PrepareMainDatabase(main_, error));
  EXPECT_NE(error.find(DataPath().string()), std::string::npos) << error;
  // No pause was taken, so an existing file is never replaced by the template, even one that does
  // not open.
  EXPECT_TRUE(pauses_.empty());
  EXPECT_FALSE(main_.IsOpen());
  EXPECT_EQ(FileBytes(DataPath()), before);
  // A session on the unprepared connection throws db::Error and still leaves the file's bytes
  // unchanged.
  EXPECT_THROW(MainDatabaseSession session(main_), db::Error);
  EXPECT_EQ(FileBytes(DataPath()), before);
}

TEST_F(LocalDatabaseTest, ThePreparationRunsBesideTheCallerAndEverySessionWaitsForIt) {
  std::mutex mutex;
  std::condition_variable changed;
  bool paused = false;
  bool release = false;
  // This hook blocks the preparation at its pause until the test sets release, so the test can act
  // while the file does not yet exist.
  SetTemplatePauseForTesting([&](std::chrono::milliseconds) {
    std::unique_lock lock(mutex);
    paused = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  });
  std::atomic<bool> done{false};
  // The preparation's thread runs below the caller's priority: the window it is made for is
  // drawn first where processors are short.
  const int callerNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  std::atomic<int> preparationNice{callerNice};
  std::optional<MainDatabasePreparation> preparation;
  // Constructing MainDatabasePreparation starts the work on its own thread. The callback records
  // that thread's nice value and marks that the work ran.
  preparation.emplace(main_, [&done, &preparationNice] {
    preparationNice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    done = true;
  });
  {
    // Waits until the hook is running, so the preparation is known to be mid-way.
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return paused; });
  }
  EXPECT_FALSE(preparation->Finished());
  // A session asked for meanwhile waits for the file instead of failing on its absence.
  std::atomic<bool> read{false};
  std::string failure;
  // The reader calls ReadOptions while the file is still absent. The test expects it to wait and
  // then read the defaults; any exception is captured in failure for the assertion below.
  std::thread reader([&] {
    try {
      Static state;
      Apply(kChangedOptions, state);
      ReadOptions(main_, state);
      read = OptionsOf(state) == kDefaultOptions;
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  {
    // release is set under the mutex before notifying, so the hook's wait cannot miss the change.
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  reader.join();
  EXPECT_TRUE(read) << failure;
  std::string error;
  // Wait reports success with an empty error, after which Finished is true.
  EXPECT_TRUE(preparation->Wait(error)) << error;
  EXPECT_TRUE(preparation->Finished());
  // done runs on the preparation's thread after the end is told to the waiters: it is over once
  // that thread is joined.
  preparation.reset();
  EXPECT_TRUE(done);
  // The expected value is the caller's nice plus kBackgroundNice, capped at 19, the highest nice
  // on Linux. For example, a caller at 15 with a step of 10 would expect 19.
  EXPECT_EQ(preparationNice, std::min(19, callerNice + concurrency::kBackgroundNice));
  EXPECT_EQ(main_.Params().Value("Database"), DataPath().string());
}

TEST_F(LocalDatabaseTest, TheWriteCheckLeavesAWritableFileAsItWasAndNamesOneThatTakesNoWrite) {
  // A second preparation on an existing writable file must leave the contents, the modification
  // time and the folder unchanged; no journal file is left behind.
  Fresh();
  const std::vector<unsigned char> before = FileBytes(DataPath());
  const auto modified = fs::last_write_time(DataPath());
  std::string error;
  ASSERT_TRUE(PrepareMainDatabase(main_, error)) << error;
  EXPECT_EQ(FileBytes(DataPath()), before);
  EXPECT_EQ(fs::last_write_time(DataPath()), modified);
  EXPECT_EQ(std::distance(fs::directory_iterator(DataPath().parent_path()), fs::directory_iterator()), 1)
      << "a journal was left beside data.db";

  // Opened read-only, the engine takes the file without a word; the check names it.
  main_.Params().Set("OpenMode", "ReadOnly");
  main_.Open();
  try {
    main_.CheckWritable();
    ADD_FAILURE() << "a read-only connection took a write";
  } catch (const db::Error& e) {
    // The message must contain "Cannot write to database " followed by the file's path.
    EXPECT_NE(std::string(e.what()).find("Cannot write to database " + DataPath().string()),
              std::string::npos)
        << e.what();
  }
  main_.Close();
  EXPECT_EQ(FileBytes(DataPath()), before);
}

// A file made before the unanswered buys kept their connection's end gets the column at its next
// open, its rows reading as "not written down"; the open after that changes nothing.
TEST_F(LocalDatabaseTest, AColumnAddedLaterIsAddedToAnOlderFileAtItsNextOpen) {
  // Replaces UnansweredBuy with a table lacking ConnectionEnd and inserts one row, imitating an
  // older file.
  db::Connection& c = Fresh();
  {
    MainDatabaseSession session(c);
    c.Execute("DROP TABLE UnansweredBuy");
    c.Execute(
        "CREATE TABLE UnansweredBuy (RequestId TEXT, Broker TEXT, Account TEXT, AccountType TEXT, "
        "Request TEXT, Context TEXT, SentAt INTEGER)");
    c.Execute(
        "INSERT INTO UnansweredBuy (RequestId, Broker, SentAt) VALUES (:RequestId, :Broker, :SentAt)",
        {{"RequestId", std::string("7")}, {"Broker", std::string("Binary")}, {"SentAt", int64_t{1000}}});
  }
  std::string error;
  // This preparation must add the column.
  ASSERT_TRUE(PrepareMainDatabase(main_, error)) << error;
  const auto read = [&c] {
    MainDatabaseSession session(c);
    db::Query q(c);
    q.SetSQL("SELECT RequestId, ConnectionEnd FROM UnansweredBuy");
    q.Open();
    EXPECT_FALSE(q.Eof());
    // The row is formatted as "RequestId/ConnectionEnd", so an added column that reads as 0 gives
    // "7/0".
    const std::string row = q.Eof() ? ""
                                    : q.FieldByName("RequestId").AsString() + "/" +
                                          std::to_string(q.FieldByName("ConnectionEnd").AsInteger());
    q.Close();
    return row;
  };
  EXPECT_EQ(read(), "7/0");
  // A third preparation finds the column already present and leaves the bytes unchanged.
  const std::vector<unsigned char> before = FileBytes(DataPath());
  ASSERT_TRUE(PrepareMainDatabase(main_, error)) << error;
  EXPECT_EQ(FileBytes(DataPath()), before);
}

TEST_F(LocalDatabaseTest, ARuntimeKeyOtherThanTheBuildKeyReKeysTheFirstCopy) {
  // The runtime key contains a single quote, so re-keying must carry it through intact.
  setenv("SARVELION_DB_KEY", "a runtime key with a ' quote", 1);
  sys::ReloadSettings();
  db::Connection& c = Fresh();
  // The main connection uses the runtime key, and a session on the first copy opens with it.
  EXPECT_EQ(c.Params().Value("Password"), "a runtime key with a ' quote");
  {
    MainDatabaseSession session(c);
    EXPECT_EQ(RowCount(c, st::kAccountSelectAll), 0);
  }
  // The build key no longer opens the file, so the first copy was re-keyed; the folder holds only
  // data.db.
  db::Connection buildKey;
  buildKey.Params().Add("Database", DataPath().string());
  buildKey.Params().Add("Password", sys::DefaultSetting("SARVELION_DB_KEY"));
  EXPECT_THROW(buildKey.Open(), db::Error);
  EXPECT_EQ(std::distance(fs::directory_iterator(DataPath().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(LocalDatabaseTest, TheMainConnectionNeverCreatesAMissingFile) {
  std::string error;
  // PrepareDatabasePath only creates the Data folder and returns the path, writing no file. So a
  // session has nothing to open, throws, and must not create data.db itself.
  const std::string path = PrepareDatabasePath(error);
  ASSERT_EQ(path, DataPath().string()) << error;
  EXPECT_TRUE(fs::is_directory(DataPath().parent_path()));
  SetMainConnectionParams(main_, path);
  EXPECT_THROW(MainDatabaseSession session(main_), db::Error);
  EXPECT_FALSE(fs::exists(DataPath()));
}

TEST_F(LocalDatabaseTest, OwnConnectionsUseTheirParameterList) {
  Fresh();
  // An own connection has its own parameter list: a different order, OpenMode CreateUTF8 and
  // LockingMode Shared, against Normal on the main connection.
  std::unique_ptr<db::Connection> own = MakeOwnConnection();
  EXPECT_EQ(ParamNames(*own), (std::vector<std::string>{"Database", "DriverID", "Password", "OpenMode",
                                                        "LockingMode", "Synchronous"}));
  EXPECT_EQ(own->Params().Value("Database"), DataPath().string());
  EXPECT_EQ(own->Params().Value("OpenMode"), "CreateUTF8");
  EXPECT_EQ(own->Params().Value("LockingMode"), "Shared");
  own->Open();
  // The bound select runs on the own connection independently of any main session.
  EXPECT_EQ(RowCount(*own, st::kLocalOrderSelectByAccount,
                     {{"Broker", std::string("Quotex")}, {"Account", std::string("1")}}),
            0);
}

TEST_F(LocalDatabaseTest, SessionsSerialiseTheMainConnectionAndNestOnOneThread) {
  db::Connection& c = Fresh();
  {
    // Sessions nest on one thread: the inner one neither blocks nor closes the connection. Only
    // the end of the outermost session closes it.
    MainDatabaseSession outer(c);
    EXPECT_TRUE(c.IsOpen());
    {
      MainDatabaseSession inner(c);
      EXPECT_TRUE(c.IsOpen());
    }
    EXPECT_TRUE(c.IsOpen()) << "a nested session closed the outer one's connection";
    std::atomic<bool> locked{true};
    std::thread other([&] {
      // Another thread must fail try_lock while a session is alive. If it did succeed, it unlocks
      // at once so later sessions are not blocked.
      locked = !MainDatabaseLock().try_lock();
      if (!locked) MainDatabaseLock().unlock();
    });
    other.join();
    EXPECT_TRUE(locked) << "another thread got the main connection during a session";
  }
  EXPECT_FALSE(c.IsOpen());

  // Writers on several threads each get the connection whole.
  std::vector<std::thread> writers;
  // Four threads each insert 5 rows; 20 rows are expected, so no insert is lost or fails while
  // sessions hold the connection in turn.
  for (int i = 0; i < 4; ++i) {
    writers.emplace_back([&c, i] {
      for (int n = 0; n < 5; ++n) {
        MainDatabaseSession session(c);
        c.Execute(st::kLoginInsert, {{"UserId", "user" + std::to_string(i)}, {"Password", std::string("p")}});
      }
    });
  }
  for (auto& writer : writers) writer.join();
  MainDatabaseSession session(c);
  EXPECT_EQ(RowCount(c, st::kLoginSelectAll), 20);
}

class StatementTest : public LocalDatabaseTest {
 protected:
  // One session stays open for each whole test, so statements run on an open main_ with the lock
  // held.
  void SetUp() override {
    LocalDatabaseTest::SetUp();
    session_ = std::make_unique<MainDatabaseSession>(Fresh());
  }
  void TearDown() override {
    // The session ends before the base TearDown removes the data folder.
    session_.reset();
    LocalDatabaseTest::TearDown();
  }

  db::Bindings AccountRow(const std::string& accountId, const std::string& type, bool active) {
    // Texts carry single and double quotes, so a round trip proves the values are bound rather
    // than pasted into SQL. useremail is kept last because one test replaces it through back().
    return {{"accountid", accountId},
            {"accountEmail", std::string("o'neil@example.com")},
            {"password", std::string("pa'ss\"word")},
            {"token", std::string("tok'en")},
            {"accountType", type},
            {"broker", std::string("Quotex")},
            {"isActive", active},
            {"currency", std::string("USD")},
            {"useremail", std::string("d'arcy@example.com")}};
  }

  std::unique_ptr<MainDatabaseSession> session_;
};

TEST_F(StatementTest, AccountRowsKeepQuotedTextsAndActivateById) {
  db::Connection& c = main_;
  const std::string user = "d'arcy@example.com";
  c.Execute(st::kAccountInsert, AccountRow("acc'1", "Demo", true));
  db::Query q(c);
  q.SetSQL(st::kAccountSelectByUser);
  q.BindText("useremail", user);
  q.Open();
  ASSERT_FALSE(q.Eof());
  const int64_t id = q.FieldByName("id").AsInteger();
  EXPECT_GT(id, 0);
  EXPECT_EQ(q.FieldByName("accountid").AsString(), "acc'1");
  EXPECT_EQ(q.FieldByName("accountEmail").AsString(), "o'neil@example.com");
  EXPECT_EQ(q.FieldByName("password").AsString(), "pa'ss\"word");
  EXPECT_EQ(q.FieldByName("token").AsString(), "tok'en");
  // The insert binds no brokeraccounttype, and the row reads it as "None".
  EXPECT_EQ(q.FieldByName("brokeraccounttype").AsString(), "None");
  EXPECT_TRUE(q.FieldByName("isActive").AsBoolean());
  q.Close();

  // Clearing active flags for the user, then activating by id, switches isActive off and back on.
  c.Execute(st::kAccountClearActive, {{"useremail", user}});
  q.SetSQL(st::kAccountSelectAll);
  q.Open();
  EXPECT_FALSE(q.FieldByName("isActive").AsBoolean());
  q.Close();
  c.Execute(st::kAccountActivate, {{"id", id}, {"useremail", user}});
  q.Open();
  EXPECT_TRUE(q.FieldByName("isActive").AsBoolean());
  q.Close();

  c.Execute(st::kAccountDeleteByAccountId, {{"accountid", std::string("acc'1")}, {"useremail", user}});
  EXPECT_EQ(RowCount(c, st::kAccountSelectAll), 0);
  // The test expects the re-inserted row to get id + 1, so ids of deleted rows are not reused;
  // deleting by that id empties the table.
  c.Execute(st::kAccountInsert, AccountRow("acc'1", "Demo", true));
  c.Execute(st::kAccountDeleteById, {{"id", id + 1}, {"useremail", user}});
  EXPECT_EQ(RowCount(c, st::kAccountSelectAll), 0);
}

TEST_F(StatementTest, AddingAQuotexAccountClearsActiveFlagsThenInsertsDemoActiveAndRealInactive) {
  db::Connection& c = main_;
  const std::string user = "d'arcy@example.com";
  c.Execute(st::kAccountInsert, AccountRow("deriv", "Real", true));
  c.Execute(st::kAccountInsert, AccountRow("quotex", "Real", true));

  // Mirrors adding a Quotex account: clear the user's active flags, drop the old rows of that
  // account id, then insert Demo active and Real inactive. The deriv row loses its flag too.
  c.Execute(st::kAccountClearActive, {{"useremail", user}});
  c.Execute(st::kAccountDeleteByAccountId, {{"accountid", std::string("quotex")}, {"useremail", user}});
  c.Execute(st::kAccountInsert, AccountRow("quotex", "Demo", true));
  c.Execute(st::kAccountInsert, AccountRow("quotex", "Real", false));

  db::Query q(c);
  q.SetSQL(st::kAccountSelectAll);
  std::vector<std::string> rows;
  for (q.Open(); !q.Eof(); q.Next()) {
    rows.push_back(q.FieldByName("accountid").AsString() + " " + q.FieldByName("accountType").AsString() +
                   " " + (q.FieldByName("isActive").AsBoolean() ? "active" : "inactive"));
  }
  EXPECT_EQ(rows,
            (std::vector<std::string>{"deriv Real inactive", "quotex Demo active", "quotex Real inactive"}));
}

// Every statement that changes account rows changes the named user's rows only.
TEST_F(StatementTest, AccountChangesLeaveAnotherUsersRowsAsTheyWere) {
  db::Connection& c = main_;
  const std::string user = "d'arcy@example.com";
  // A row differing only in useremail, set through the last binding, is the other user's copy of
  // the same account.
  db::Bindings others = AccountRow("same", "Demo", true);
  others.back() = {"useremail", std::string("other@example.com")};
  c.Execute(st::kAccountInsert, others);
  c.Execute(st::kAccountInsert, AccountRow("same", "Demo", false));
  const auto all = [&c] {
    db::Query q(c);
    q.SetSQL(st::kAccountSelectAll);
    std::vector<std::string> rows;
    for (q.Open(); !q.Eof(); q.Next())
      rows.push_back(std::to_string(q.FieldByName("id").AsInteger()) + " " +
                     q.FieldByName("useremail").AsString() + " " +
                     (q.FieldByName("isActive").AsBoolean() ? "active" : "inactive"));
    return rows;
  };
  const std::vector<std::string> before = all();
  ASSERT_EQ(before.size(), 2u);
  // stoll reads the leading id from the formatted row. The other user's row is the first one
  // inserted and is expected first.
  const int64_t othersId = std::stoll(before[0]);

  // Each change names the other user's id but is limited to our useremail, so nothing changes.
  c.Execute(st::kAccountClearActive, {{"useremail", user}});
  c.Execute(st::kAccountActivate, {{"id", othersId}, {"useremail", user}});
  c.Execute(st::kAccountDeleteById, {{"id", othersId}, {"useremail", user}});
  EXPECT_EQ(all(), before);
  // Deleting by account id and type removes only our Demo row; a later delete by account id alone
  // likewise leaves the other user's row.
  c.Execute(st::kAccountDeleteByAccountIdAndType,
            {{"accountid", std::string("same")}, {"accountType", std::string("Demo")}, {"useremail", user}});
  EXPECT_EQ(all(), (std::vector<std::string>{before[0]}));
  c.Execute(st::kAccountInsert, AccountRow("same", "Demo", true));
  c.Execute(st::kAccountDeleteByAccountId, {{"accountid", std::string("same")}, {"useremail", user}});
  EXPECT_EQ(all(), (std::vector<std::string>{before[0]}));
}

TEST_F(StatementTest, LoginIsReplacedAndNamed) {
  db::Connection& c = main_;
  // Run twice: delete-all before insert keeps exactly one login row, which the name update then
  // fills.
  for (int i = 0; i < 2; ++i) {
    c.Execute(st::kLoginDeleteAll);
    c.Execute(st::kLoginInsert,
              {{"UserId", std::string("o'neil@example.com")}, {"Password", std::string("it's me")}});
  }
  c.Execute(st::kLoginUpdateName,
            {{"Name", std::string("O'Neil")}, {"UserId", std::string("o'neil@example.com")}});
  db::Query q(c);
  q.SetSQL(st::kLoginSelectAll);
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("UserId").AsString(), "o'neil@example.com");
  EXPECT_EQ(q.FieldByName("Password").AsString(), "it's me");
  EXPECT_EQ(q.FieldByName("Name").AsString(), "O'Neil");
  q.Next();
  EXPECT_TRUE(q.Eof());
}

TEST_F(StatementTest, ChartLayoutsAreInsertedUpdatedLoadedAndDeleted) {
  db::Connection& c = main_;
  // Builds a full chart row with quoted texts, empty texts, flags and floats; only ChartId and
  // BrokerType vary.
  auto chart = [](const std::string& id, const std::string& broker) {
    return db::Bindings{{"ChartId", id},
                        {"ProfileId", std::string()},
                        {"Symbol", std::string("Rock'n'Roll Index")},
                        {"SymbolValue", std::string("R'50")},
                        {"TimeFrame", int64_t{60}},
                        {"ChartType", int64_t{0}},
                        {"BrokerType", broker},
                        {"BullFillColor", std::string("ARGB(255, 0, 128, 0)")},
                        {"BearFillColor", std::string("ARGB(255, 255, 0, 0)")},
                        {"ShiftFromEnd", true},
                        {"ScrollToEnd", true},
                        {"Scale", 1.5},
                        {"ShowGridLine", false},
                        {"ShowPriceLine", true},
                        {"LineSelected", std::string()},
                        {"ElipseSelected", std::string()},
                        {"Digit", int64_t{3}},
                        {"Point", 0.001},
                        {"Exchange", std::string()}};
  };
  c.Execute(st::kChartModelInsert, chart("id'1", "Quotex"));
  c.Execute(st::kChartModelInsert, chart("id2", "Binary"));
  // The update changes colours, time frame, two flags and chart type of id'1 only; ShowPriceLine,
  // Scale, Digit and Point keep their inserted values.
  c.Execute(st::kChartModelUpdate, {{"BullFillColor", std::string("ARGB(255, 1, 2, 3)")},
                                    {"BearFillColor", std::string("ARGB(255, 4, 5, 6)")},
                                    {"TimeFrame", int64_t{300}},
                                    {"ShiftFromEnd", false},
                                    {"ScrollToEnd", false},
                                    {"ShowGridLine", true},
                                    {"ChartType", int64_t{2}},
                                    {"ChartId", std::string("id'1")}});
  db::Query q(c);
  q.SetSQL(st::kChartModelSelectByBroker);
  q.BindText("BrokerType", "Quotex");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("ChartId").AsString(), "id'1");
  EXPECT_EQ(q.FieldByName("Symbol").AsString(), "Rock'n'Roll Index");
  EXPECT_EQ(q.FieldByName("SymbolValue").AsString(), "R'50");
  EXPECT_EQ(q.FieldByName("TimeFrame").AsInteger(), 300);
  EXPECT_EQ(q.FieldByName("ChartType").AsInteger(), 2);
  EXPECT_EQ(q.FieldByName("BullFillColor").AsString(), "ARGB(255, 1, 2, 3)");
  EXPECT_FALSE(q.FieldByName("ScrollToEnd").AsBoolean());
  EXPECT_TRUE(q.FieldByName("ShowGridLine").AsBoolean());
  EXPECT_TRUE(q.FieldByName("ShowPriceLine").AsBoolean());
  // Exact float equality holds because the bound doubles are stored and read back unchanged.
  EXPECT_EQ(q.FieldByName("Scale").AsFloat(), 1.5);
  EXPECT_EQ(q.FieldByName("Digit").AsInteger(), 3);
  EXPECT_EQ(q.FieldByName("Point").AsFloat(), 0.001);
  q.Next();
  EXPECT_TRUE(q.Eof());
  q.Close();
  // Deleting id'1 leaves the Binary chart in place.
  c.Execute(st::kChartModelDelete, {{"ChartId", std::string("id'1")}});
  EXPECT_EQ(RowCount(c, st::kChartModelSelectByBroker, {{"BrokerType", std::string("Quotex")}}), 0);
  EXPECT_EQ(RowCount(c, st::kChartModelSelectByBroker, {{"BrokerType", std::string("Binary")}}), 1);
}

TEST_F(StatementTest, CandleCacheIsReplacedPerBrokerSymbolAndTimeFrame) {
  db::Connection& c = main_;
  struct Broker {
    std::string_view remove, insert;
    std::string word;
  };
  const std::string symbol = "EUR'USD_otc";
  // Each broker has its own delete and insert statements, while one select takes the broker as a
  // parameter.
  for (const Broker& broker :
       {Broker{st::kLiveChartCandleDeleteBinary, st::kLiveChartCandleInsertBinary, "Binary"},
        Broker{st::kLiveChartCandleDeleteQuotex, st::kLiveChartCandleInsertQuotex, "Quotex"}}) {
    // Two rounds of delete then insert; the second replaces the first, so 2 rows remain per
    // broker, not 4.
    for (int round = 0; round < 2; ++round) {
      c.Execute(broker.remove, {{"Symbol", symbol}, {"TimeFrame", int64_t{60}}});
      // Both inserts of a round are committed together in one transaction.
      db::Transaction transaction(c);
      db::Query insert(c);
      for (int64_t epoch : {1700000000, 1700000060}) {
        insert.SetSQL(broker.insert);
        insert.BindText("Symbol", symbol);
        insert.BindInteger("TimeFrame", 60);
        insert.BindText("AccountType", "Demo");
        insert.BindFloat("Close", 1.08512);
        insert.BindFloat("High", 1.0855);
        insert.BindInteger("Epoch", epoch);
        insert.BindFloat("Low", 1.08);
        insert.BindFloat("Open", 1.081);
        insert.ExecSQL();
      }
      transaction.Commit();
    }
  }
  db::Query q(c);
  q.SetSQL(st::kLiveChartCandleSelect);
  q.BindText("Broker", "Quotex");
  q.BindText("Symbol", symbol);
  q.BindInteger("TimeFrame", 60);
  std::vector<int64_t> epochs;
  for (q.Open(); !q.Eof(); q.Next()) {
    epochs.push_back(q.FieldByName("Epoch").AsInteger());
    EXPECT_EQ(q.FieldByName("Close").AsFloat(), 1.08512);
    EXPECT_EQ(q.FieldByName("Open").AsFloat(), 1.081);
  }
  EXPECT_EQ(epochs, (std::vector<int64_t>{1700000000, 1700000060}));
  // Binary keeps its own 2 rows; time frame 120 has none, so the select filters on the time frame
  // too.
  EXPECT_EQ(RowCount(c, st::kLiveChartCandleSelect,
                     {{"Broker", std::string("Binary")}, {"Symbol", symbol}, {"TimeFrame", int64_t{60}}}),
            2);
  EXPECT_EQ(RowCount(c, st::kLiveChartCandleSelect,
                     {{"Broker", std::string("Binary")}, {"Symbol", symbol}, {"TimeFrame", int64_t{120}}}),
            0);
}

// The outbox keeps one row per order id, broker, account and publisher flag.
void StoreFailedMessage(db::Connection& c, const std::string& orderId, bool isPublisher,
                        const std::string& message) {
  // The four values that identify a stored message.
  const db::Bindings key = {{"OrderId", orderId},
                            {"Broker", std::string("Binary")},
                            {"Account", std::string("CR'123")},
                            {"IsPublisher", isPublisher}};
  // Inserts only when no row with this key exists yet, so the one-row-per-key rule is kept by this
  // check.
  if (RowCount(c, st::kLocalOrderSelectOne, key) > 0) return;
  db::Bindings row = key;
  row.emplace_back("Message", message);
  c.Execute(st::kLocalOrderInsert, row);
}

TEST_F(StatementTest, AFailedMessageIsStoredOncePerOrderBrokerAccountAndPublisherFlag) {
  db::Connection& c = main_;
  const std::string message = R"({"type":"AddOpenOrder","message":"{\"Symbol\":\"Rock'n'Roll\"}"})";
  // Three calls with one key store one row; the publisher flag and a second order id each add one,
  // giving 3 rows.
  for (int i = 0; i < 3; ++i) StoreFailedMessage(c, "9001", false, message);
  StoreFailedMessage(c, "9001", true, message);
  StoreFailedMessage(c, "9002", false, message);

  db::Query q(c);
  q.SetSQL(st::kLocalOrderSelectByAccount);
  q.BindText("Broker", "Binary");
  q.BindText("Account", "CR'123");
  int rows = 0;
  for (q.Open(); !q.Eof(); q.Next(), ++rows) EXPECT_EQ(q.FieldByName("Message").AsString(), message);
  EXPECT_EQ(rows, 3);
  q.Close();

  // The delete removes the one row sent again; the signal of the same order stays.
  c.Execute(st::kLocalOrderDelete, {{"OrderId", std::string("9001")},
                                    {"Broker", std::string("Binary")},
                                    {"Account", std::string("CR'123")},
                                    {"IsPublisher", false}});
  // The delete matches all four key values, so only the non-publisher row of 9001 goes and 2 rows
  // remain.
  EXPECT_EQ(RowCount(c, st::kLocalOrderSelectByAccount,
                     {{"Broker", std::string("Binary")}, {"Account", std::string("CR'123")}}),
            2);
}

class OptionsTest : public LocalDatabaseTest {};

TEST_F(OptionsTest, SavingTwiceLeavesOneRowPerTableAndReadsBackTheValues) {
  db::Connection& c = Fresh();
  Static saved;
  Apply(kChangedOptions, saved);
  // Writing twice must still leave one row per options table, and WriteOptions leaves the
  // connection closed.
  WriteOptions(c, saved);
  WriteOptions(c, saved);
  EXPECT_FALSE(c.IsOpen());

  {
    MainDatabaseSession session(c);
    for (std::string_view select : {st::kOptionsModelSelect, st::kCopyTradeSelect, st::kOptionsOwnSelect,
                                    st::kConnectorSelect, st::kEmailSelect}) {
      EXPECT_EQ(RowCount(c, select), 1) << select;
    }
    db::Query q(c);
    q.SetSQL(st::kConnectorSelect);
    q.Open();
    // The connector row also stores a Strategy column, which the session state does not hold; it
    // is written as 0.
    EXPECT_EQ(q.FieldByName("Strategy").AsInteger(), 0);
  }

  Static read;
  ReadOptions(c, read);
  // Reading back gives every changed value, quoted texts included.
  EXPECT_TRUE(OptionsOf(read) == kChangedOptions);
}

TEST_F(OptionsTest, TheLastRowWinsAndOlderRowsWithWordsReadAsFlags) {
  db::Connection& c = Fresh();
  {
    MainDatabaseSession session(c);
    // Older terminals wrote the words true and false; a second row is the one that counts.
    c.Execute("INSERT INTO OptionsModel VALUES (1, 1, 1)");
    c.Execute("INSERT INTO OptionsModel VALUES ('true', 'false', 'false')");
    c.Execute(st::kCopyTradeInsert, {{"CopyTradingEnabled", false}, {"SourcePublisher", false}});
    c.Execute(st::kCopyTradeInsert, {{"CopyTradingEnabled", true}, {"SourcePublisher", true}});
    c.Execute(st::kOptionsOwnInsert,
              {{"FixedAmountEnabled", true}, {"FixedAmount", 1.0}, {"PercentageAmount", 1.0}});
    c.Execute(st::kOptionsOwnInsert,
              {{"FixedAmountEnabled", false}, {"FixedAmount", 20.0}, {"PercentageAmount", 5.0}});
    c.Execute(st::kEmailInsert, {{"EmailEnabled", false},
                                 {"To1", std::string("first")},
                                 {"ServerAddress", std::string()},
                                 {"UserEmail", std::string()},
                                 {"Password1", std::string()}});
    c.Execute(st::kEmailInsert, {{"EmailEnabled", true},
                                 {"To1", std::string("second")},
                                 {"ServerAddress", std::string()},
                                 {"UserEmail", std::string()},
                                 {"Password1", std::string()}});
  }
  Static read;
  // Factor is preset to 7, so reading 2.0 shows the empty Connector table resets it to its
  // default.
  read.Factor = 7;
  ReadOptions(c, read);
  EXPECT_TRUE(read.AutoTradingEnabled);
  EXPECT_FALSE(read.DesktopNotificationEnabled);
  EXPECT_FALSE(read.SoundEnabled);
  EXPECT_TRUE(read.CopyTradingEnabled);
  EXPECT_TRUE(read.SourcePublisher);
  EXPECT_FALSE(read.FixedAmountEnabled);
  EXPECT_EQ(read.FixedAmount, 20.0);
  EXPECT_EQ(read.PercentageAmount, 5.0);
  EXPECT_TRUE(read.EmailEnabled);
  EXPECT_EQ(read.To1.Get(), "second");
  EXPECT_EQ(read.Factor, 2.0) << "the empty Connector table gives its defaults";
}

}  // namespace
