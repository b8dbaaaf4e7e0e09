// The database room: keys, open modes, binding, fields, transactions and the parameter list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "db/connection.h"
#include "db/error.h"
#include "db/query.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The test expects Open to report this code through Error::Code, for both open modes tried below.
constexpr int kNotADatabase = 26;  // the engine's result code for a wrong key

// Reads the whole file as bytes. The test compares the contents before and after the failed opens
// to show that a failed open wrote nothing.
std::vector<char> FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name joins the process id and the test's name, so concurrent runs and separate tests
    // never share a file. remove_all first clears anything left by an earlier run that had the
    // same id.
    dir_ = fs::temp_directory_path() / ("sarvelion-db-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "test.db").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Clear comes first so a reused connection starts from these parameters only. An empty openMode
  // leaves OpenMode out entirely, which lets tests check behaviour without a create mode.
  void Configure(db::Connection& c, const std::string& key, const std::string& openMode = "CreateUTF8") {
    c.Params().Clear();
    c.Params().Add("Database", path_);
    c.Params().Add("Password", key);
    if (!openMode.empty()) c.Params().Add("OpenMode", openMode);
    c.Params().Add("LockingMode", "Shared");
    c.Params().Add("Synchronous", "Normal");
  }

  // A new encrypted file with one table of every kind of column.
  void CreateFile(const std::string& key) {
    db::Connection c;
    Configure(c, key);
    c.Open();
    c.Execute("CREATE TABLE t (name TEXT, n INTEGER, x REAL, flag BOOLEAN, note TEXT)");
    c.Execute("INSERT INTO t VALUES ('row', 1, 1.5, 1, NULL)");
    c.Close();
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(DbTest, WrongKeyFailsAtOpenNamingTheFileAndLeavesItUnchanged) {
  CreateFile("right key");
  const std::vector<char> before = FileBytes(path_);
  // This is the plain header of an unencrypted file of the engine, so finding it at the start
  // would mean the key was not applied.
  const std::string plain = "SQLite format 3";
  ASSERT_GT(before.size(), plain.size());
  EXPECT_FALSE(std::equal(plain.begin(), plain.end(), before.begin())) << "the file is not encrypted";

  // Both with no open mode and with a create mode, a wrong key must fail at Open, not at the first
  // query. The failure must name the file and leave the file unchanged.
  for (const char* openMode : {"", "CreateUTF8"}) {
    db::Connection c;
    Configure(c, "wrong key", openMode);
    try {
      c.Open();
      FAIL() << "a wrong key opened the file";
    } catch (const db::Error& e) {
      EXPECT_NE(std::string(e.what()).find(path_), std::string::npos) << e.what();
      EXPECT_EQ(e.Code(), kNotADatabase);
    }
    EXPECT_FALSE(c.IsOpen());
  }
  EXPECT_EQ(FileBytes(path_), before);

  // The right key still opens the file and reads its row, so the failed attempts did no damage.
  db::Connection right;
  Configure(right, "right key", "");
  right.Open();
  db::Query q(right);
  q.SetSQL("SELECT name FROM t");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("name").AsString(), "row");
}

TEST_F(DbTest, OnlyCreateModesCreateAMissingFile) {
  // An empty mode (no OpenMode parameter at all) and ReadWrite must both refuse a missing file
  // rather than create an empty one.
  for (const char* openMode : {"", "ReadWrite"}) {
    db::Connection c;
    Configure(c, "k", openMode);
    EXPECT_THROW(c.Open(), db::Error);
    EXPECT_FALSE(fs::exists(path_)) << "open mode '" << openMode << "' created the file";
  }
  db::Connection c;
  Configure(c, "k", "CreateUTF8");
  c.Open();
  EXPECT_TRUE(fs::exists(path_));
}

TEST_F(DbTest, ParametersSetTheEngineModesAndUnknownValuesFail) {
  CreateFile("k");
  db::Connection c;
  Configure(c, "k", "");
  c.Params().Add("DriverID", "SQLite");
  c.Params().Add("User_Name", "admin");
  c.Open();
  db::Query q(c);
  q.SetSQL("PRAGMA locking_mode");
  q.Open();
  // Configure asked for LockingMode Shared, and the engine reports normal. Synchronous Normal
  // reads back as 1.
  EXPECT_EQ(q.FieldByName("locking_mode").AsString(), "normal");
  q.SetSQL("PRAGMA synchronous");
  q.Open();
  EXPECT_EQ(q.FieldByName("synchronous").AsInteger(), 1);
  c.Close();

  struct Case {
    const char* name;
    const char* value;
  };
  for (const Case& bad : {Case{"LockingMode", "Sometimes"}, Case{"Synchronous", "Often"},
                          Case{"DriverID", "Oracle"}, Case{"OpenMode", "Maybe"}}) {
    db::Connection other;
    Configure(other, "k", "");
    // Set replaces the value Configure added, or adds the name, as for DriverID. Each case
    // therefore differs from a working parameter list by exactly one unknown value.
    other.Params().Set(bad.name, bad.value);
    EXPECT_THROW(other.Open(), db::Error) << bad.name;
    EXPECT_FALSE(other.IsOpen());
  }
}

TEST_F(DbTest, BoundValuesAreStoredAndReadBackUnchanged) {
  CreateFile("k");
  db::Connection c;
  Configure(c, "k");
  c.Open();
  // Spliced into the SQL, this text would end the statement and start another. Bound as a
  // parameter, it must be stored and read back exactly.
  const std::string quoted = "O'Brien'); DROP TABLE t; --";
  db::Query insert(c);
  insert.SetSQL("INSERT INTO t (name, n, x, flag, note) VALUES (:name, :n, :x, :flag, :note)");
  insert.BindText(":name", quoted);
  // Names are bound both with and without the leading colon. The number is 2^53 + 1, which a
  // double cannot hold, so reading it back equal shows the integer never passed through floating
  // point.
  insert.BindInteger("n", 9007199254740993LL);
  // 0.1 + 0.2 is not exactly 0.3, so exact equality after the round trip shows the value was not
  // rounded on the way.
  insert.BindFloat("x", 0.1 + 0.2);
  insert.BindBoolean("flag", false);
  insert.BindNull("note");
  EXPECT_EQ(insert.ExecSQL(), 1);

  db::Query select(c);
  select.SetSQL("SELECT * FROM t WHERE name = :name");
  select.BindText("name", quoted);
  select.Open();
  ASSERT_FALSE(select.Eof());
  EXPECT_EQ(select.FieldByName("name").AsString(), quoted);
  // The upper-case "N" shows that field lookup ignores case.
  EXPECT_EQ(select.FieldByName("N").AsInteger(), 9007199254740993LL);
  EXPECT_EQ(select.FieldByName("x").AsFloat(), 0.1 + 0.2);
  EXPECT_FALSE(select.FieldByName("flag").AsBoolean());
  EXPECT_TRUE(select.FieldByName("note").IsNull());
  // FieldByName throws on an unknown column. Once Next has passed the last row, it throws for
  // every column.
  EXPECT_THROW(select.FieldByName("missing"), db::Error);
  select.Next();
  EXPECT_TRUE(select.Eof());
  EXPECT_THROW(select.FieldByName("name"), db::Error);
  // A SELECT changes no rows, so Execute gives 0. What matters here is that the statement runs
  // without throwing.
  EXPECT_EQ(c.Execute("SELECT count(*) FROM t"), 0);  // the table is still there
}

TEST_F(DbTest, BooleanColumnsReadNumbersAndWords) {
  CreateFile("k");
  db::Connection c;
  Configure(c, "k");
  c.Open();
  c.Execute("CREATE TABLE flags (v BOOLEAN, expected INTEGER)");
  // The expected column spells out the rule. Numbers are true when non-zero, so 2 reads true. The
  // words true and false count in any case. The texts '1' and '0' read as numbers, and NULL and
  // the empty text read false.
  c.Execute(
      "INSERT INTO flags VALUES (1, 1), (0, 0), ('true', 1), ('false', 0), ('TRUE', 1), ('False', 0), "
      "(2, 1), ('1', 1), ('0', 0), (NULL, 0), ('', 0)");
  db::Query q(c);
  q.SetSQL("SELECT v, expected FROM flags");
  int rows = 0;
  // rows advances in the loop step, so the check for 11 shows that every inserted row was visited.
  for (q.Open(); !q.Eof(); q.Next(), ++rows) {
    EXPECT_EQ(q.FieldByName("v").AsBoolean(), q.FieldByName("expected").AsInteger() != 0)
        << "value '" << q.FieldByName("v").AsString() << "'";
  }
  EXPECT_EQ(rows, 11);
}

TEST_F(DbTest, ParameterMismatchesFailBeforeTheStatementRuns) {
  CreateFile("k");
  db::Connection c;
  Configure(c, "k");
  c.Open();
  // :n is named in the SQL but missing from the map, so Execute throws.
  EXPECT_THROW(c.Execute("INSERT INTO t (name, n) VALUES (:name, :n)", {{"name", std::string("x")}}),
               db::Error);
  // The unused extra name "nmae" also makes Execute throw. The count of 1 below shows the DELETE
  // never ran.
  EXPECT_THROW(
      c.Execute("DELETE FROM t WHERE name = :name", {{"name", std::string("row")}, {"nmae", int64_t{1}}}),
      db::Error);
  db::Query q(c);
  q.SetSQL("SELECT count(*) AS n FROM t");
  q.Open();
  EXPECT_EQ(q.FieldByName("n").AsInteger(), 1);
}

TEST_F(DbTest, ExecuteRunsEveryStatementOfTheText) {
  CreateFile("k");
  db::Connection c;
  Configure(c, "k");
  c.Open();
  // Each statement separated by a semicolon runs, and the changed rows are summed. The DELETE
  // removes the one row and the two inserts add one each, giving 3.
  EXPECT_EQ(c.Execute("DELETE FROM t; INSERT INTO t (name) VALUES (:a); INSERT INTO t (name) VALUES (:b);",
                      {{"a", std::string("first")}, {"b", std::string("second")}}),
            3);
  db::Query q(c);
  // ExecSQL runs both statements too. The first deletes 'first' and the second finds nothing more,
  // so the total is 1 and only 'second' remains.
  q.SetSQL("DELETE FROM t WHERE name = :a; DELETE FROM t WHERE name = :a");
  q.BindText("a", "first");
  EXPECT_EQ(q.ExecSQL(), 1);
  q.SetSQL("SELECT name FROM t");
  q.Open();
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("name").AsString(), "second");
}

TEST_F(DbTest, TransactionRollsBackUnlessCommitted) {
  CreateFile("k");
  db::Connection c;
  Configure(c, "k");
  c.Open();
  {
    // Leaving the scope without Commit rolls the transaction back, so the DELETE is undone and the
    // connection is out of the transaction.
    db::Transaction t(c);
    c.Execute("DELETE FROM t");
    EXPECT_TRUE(c.InTransaction());
  }
  EXPECT_FALSE(c.InTransaction());
  {
    db::Transaction t(c);
    c.Execute("INSERT INTO t (name) VALUES ('kept')");
    t.Commit();
  }
  db::Query q(c);
  q.SetSQL("SELECT count(*) AS n FROM t");
  q.Open();
  // 2 is the original row plus 'kept', since the uncommitted DELETE was rolled back.
  EXPECT_EQ(q.FieldByName("n").AsInteger(), 2);
  q.Close();
  // Closing the connection inside a transaction rolls it back.
  c.StartTransaction();
  c.Execute("DELETE FROM t");
  c.Close();
  c.Open();
  // The query keeps its SQL across the connection's close and reopen, so Open runs the count
  // again.
  q.Open();
  EXPECT_EQ(q.FieldByName("n").AsInteger(), 2);
}

TEST_F(DbTest, ClosingTheConnectionEndsItsQueriesWhichWorkAfterReopen) {
  CreateFile("k");
  db::Connection c;
  Configure(c, "k");
  c.Open();
  db::Query q(c);
  q.SetSQL("SELECT name FROM t");
  q.Open();
  EXPECT_TRUE(q.Active());
  c.Close();
  // Closing the connection makes its queries inactive. Reopening a query while the connection is
  // closed throws instead of reconnecting.
  EXPECT_FALSE(q.Active());
  EXPECT_THROW(q.Open(), db::Error);
  c.Open();
  q.Open();
  EXPECT_EQ(q.FieldByName("name").AsString(), "row");
}

TEST_F(DbTest, ChangePasswordReKeysTheFile) {
  CreateFile("old");
  db::Connection c;
  Configure(c, "old", "");
  c.Open();
  c.ChangePassword("new");
  c.Close();
  // ChangePassword also rewrites the Password parameter, so this same connection reopens with the
  // new key. A connection still holding the old key must then fail.
  EXPECT_EQ(c.Params().Value("Password"), "new");
  c.Open();
  c.Close();
  db::Connection stale;
  Configure(stale, "old", "");
  EXPECT_THROW(stale.Open(), db::Error);
}

TEST_F(DbTest, BusyTimeoutWaitsForAnotherConnectionsWriteLock) {
  CreateFile("k");
  db::Connection first, second;
  Configure(first, "k", "");
  Configure(second, "k", "");
  first.Open();
  second.Open();
  first.StartTransaction();
  first.Execute("INSERT INTO t (name) VALUES ('first')");
  // The first connection holds the write lock until this commit, 100 ms later. The second
  // transaction must wait for the lock instead of failing as busy at once.
  std::thread release([&] {
    std::this_thread::sleep_for(100ms);
    first.Commit();
  });
  EXPECT_NO_THROW({
    db::Transaction t(second);
    second.Execute("INSERT INTO t (name) VALUES ('second')");
    t.Commit();
  });
  release.join();
}

}  // namespace
