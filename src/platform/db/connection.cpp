// Opening, keying and closing the database file; statements and transactions on it.
#include "db/connection.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "db/error.h"
#include "db/key_cache.h"
#include "db/query.h"
#include "db/sqlcipher_library.h"
#include "db/statement.h"

namespace db {
namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int OpenFlags(const std::string& openMode) {
  if (openMode.empty() || SameName(openMode, "ReadWrite")) return SQLITE_OPEN_READWRITE;
  if (SameName(openMode, "CreateUTF8") || SameName(openMode, "CreateUTF16")) {
    return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  }
  if (SameName(openMode, "ReadOnly")) return SQLITE_OPEN_READONLY;
  throw Error("Unknown OpenMode \"" + openMode + "\"");
}

// The data-access layer calls the engine's ordinary locking "Shared"; the engine's own name
// for it is NORMAL.
std::string LockingPragma(const std::string& mode) {
  if (mode.empty() || SameName(mode, "Normal") || SameName(mode, "Shared")) {
    return "PRAGMA locking_mode = NORMAL";
  }
  if (SameName(mode, "Exclusive")) return "PRAGMA locking_mode = EXCLUSIVE";
  throw Error("Unknown LockingMode \"" + mode + "\"");
}

std::string SynchronousPragma(const std::string& mode) {
  for (const char* known : {"Off", "Normal", "Full"}) {
    if (SameName(mode, known)) return std::string("PRAGMA synchronous = ") + known;
  }
  throw Error("Unknown Synchronous \"" + mode + "\"");
}

// Opens the file with key (none when empty) and reads the schema, which is where the engine
// first needs the key: a wrong key shows as "not a database" before anything could write to
// the file. rc is the first failure, SQLITE_OK when the file is ready.
DatabaseHandle OpenKeyed(const std::string& file, int flags, const std::string& key, int& rc) {
  sqlite3* raw = nullptr;
  rc = SqlCipher().open_v2(file.c_str(), &raw, flags, nullptr);
  DatabaseHandle handle(raw);
  if (rc != SQLITE_OK) return handle;
  SqlCipher().busy_timeout(raw, kBusyTimeoutMs);
  if (!key.empty()) {
    rc = SqlCipher().key(raw, key.data(), static_cast<int>(key.size()));
    if (rc != SQLITE_OK) return handle;
  }
  rc = SqlCipher().exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  return handle;
}

bool MentionsParameter(std::string_view sql, std::string_view name) {
  auto isNameChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  };
  for (size_t at = sql.find(name); at != std::string_view::npos; at = sql.find(name, at + 1)) {
    const bool prefixed = at > 0 && (sql[at - 1] == ':' || sql[at - 1] == '@' || sql[at - 1] == '$');
    const size_t end = at + name.size();
    if (prefixed && (end == sql.size() || !isNameChar(sql[end]))) return true;
  }
  return false;
}

void RunPlain(sqlite3* handle, const char* sql, const std::string& context) {
  int rc = SqlCipher().exec(handle, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(handle, rc, context);
}

}  // namespace

std::string ConnectionParams::Value(std::string_view name) const {
  for (const auto& [key, value] : items_) {
    if (SameName(key, name)) return value;
  }
  return {};
}

void ConnectionParams::Set(std::string_view name, std::string value) {
  for (auto& item : items_) {
    if (SameName(item.first, name)) {
      item.second = std::move(value);
      return;
    }
  }
  items_.emplace_back(std::string(name), std::move(value));
}

bool ConnectionParams::Has(std::string_view name) const {
  return std::any_of(items_.begin(), items_.end(),
                     [&](const auto& item) { return SameName(item.first, name); });
}

Connection::~Connection() {
  for (Query* query : queries_) query->ConnectionGone();
}

sqlite3* Connection::Handle() const {
  if (!handle_) throw Error("Database connection is not open");
  return handle_.get();
}

void Connection::Attach(Query* query) {
  queries_.push_back(query);
}

void Connection::Detach(Query* query) {
  std::erase(queries_, query);
}

void Connection::Open() {
  if (handle_) return;
  const std::string file = params_.Value("Database");
  if (file.empty()) throw Error("Database parameter is empty");
  const std::string driver = params_.Value("DriverID");
  if (!driver.empty() && !SameName(driver, "SQLite")) throw Error("Unsupported DriverID \"" + driver + "\"");
  const int flags = OpenFlags(params_.Value("OpenMode"));
  const std::string lockingPragma = LockingPragma(params_.Value("LockingMode"));
  const std::string synchronous = params_.Value("Synchronous");
  const std::string synchronousPragma = synchronous.empty() ? std::string() : SynchronousPragma(synchronous);

  // The first call into the engine loads it; without it no file can be opened.
  if (const SqlCipherLibrary& engine = SqlCipher(); !engine.Loaded()) {
    throw Error("Cannot open database " + file + ": " + engine.Error, SQLITE_CANTOPEN);
  }

  std::error_code ec;
  if (!(flags & SQLITE_OPEN_CREATE) && !std::filesystem::exists(file, ec)) {
    throw Error("Cannot open database " + file + ": the file does not exist", SQLITE_CANTOPEN);
  }

  const std::string password = params_.Value("Password");
  DatabaseHandle handle;
  int rc = SQLITE_OK;
  // The key derived once per file and password opens the file without the engine's slow
  // derivation; when the engine rejects it, the password itself decides.
  std::optional<std::string> rawKey = password.empty() ? std::nullopt : RawKeyFor(file, password);
  bool rawKeyRejected = false;
  if (rawKey) {
    handle = OpenKeyed(file, flags, *rawKey, rc);
    rawKeyRejected = (rc & 0xff) == SQLITE_NOTADB;
  }
  if (!rawKey || rawKeyRejected) {
    handle = OpenKeyed(file, flags, password, rc);
    if (rawKeyRejected && rc == SQLITE_OK) ForgetDerivation(file, password);
  }
  sqlite3* raw = handle.get();
  if ((rc & 0xff) == SQLITE_NOTADB) {
    throw Error("Cannot open database " + file + ": wrong key or not a database file", SQLITE_NOTADB);
  }
  if (rc != SQLITE_OK) Fail(raw, rc, "Cannot open database " + file);

  RunPlain(raw, lockingPragma.c_str(), "Cannot set the locking mode of database " + file);
  if (!synchronousPragma.empty()) {
    RunPlain(raw, synchronousPragma.c_str(), "Cannot set the synchronous mode of database " + file);
  }
  handle_ = std::move(handle);
}

void Connection::Close() {
  if (!handle_) return;
  for (Query* query : queries_) query->ReleaseStatement();
  handle_.reset();
}

int64_t Connection::Execute(std::string_view sql, const Bindings& values) {
  sqlite3* handle = Handle();
  // A value for a parameter the text does not have fails before any statement runs; the
  // engine itself only reports that per statement, after the earlier ones ran.
  for (const auto& [name, value] : values) {
    if (!MentionsParameter(sql, BareParameterName(name))) {
      throw Error("The statement has no parameter :" + std::string(BareParameterName(name)));
    }
  }
  std::vector<bool> used(values.size(), false);
  const int64_t before = SqlCipher().total_changes(handle);
  while (!sql.empty()) {
    Statement statement(handle, sql);
    sql.remove_prefix(statement.Consumed());
    if (statement.Empty()) continue;
    statement.Bind(values, used);
    while (statement.Step()) {
    }
  }
  for (size_t i = 0; i < values.size(); ++i) {
    if (!used[i])
      throw Error("The statement has no parameter :" + std::string(BareParameterName(values[i].first)));
  }
  return SqlCipher().total_changes(handle) - before;
}

void Connection::StartTransaction() {
  RunPlain(Handle(), "BEGIN IMMEDIATE", "Cannot start a transaction");
}

void Connection::Commit() {
  RunPlain(Handle(), "COMMIT", "Cannot commit");
}

void Connection::Rollback() {
  if (InTransaction()) RunPlain(Handle(), "ROLLBACK", "Cannot roll back");
}

bool Connection::InTransaction() const {
  return handle_ && SqlCipher().get_autocommit(handle_.get()) == 0;
}

void Connection::CheckWritable() {
  sqlite3* handle = Handle();
  const std::string context = "Cannot write to database " + FileName();
  int rc = SqlCipher().exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(handle, rc, context);
  // A schema change touches the first page, so the engine opens its journal for it.
  rc = SqlCipher().exec(handle, "CREATE TABLE sarvelion_write_check (x)", nullptr, nullptr, nullptr);
  std::string failure;
  if (rc != SQLITE_OK) failure = SqlCipher().errmsg(handle);
  const int rollback = SqlCipher().exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw Error(context + ": " + failure, rc & 0xff);
  if (rollback != SQLITE_OK) Fail(handle, rollback, context);
}

void Connection::ChangePassword(const std::string& newPassword) {
  sqlite3* handle = Handle();
  int rc = SqlCipher().rekey(handle, newPassword.data(), static_cast<int>(newPassword.size()));
  if (rc != SQLITE_OK) Fail(handle, rc, "Cannot change the key of database " + FileName());
  params_.Set("Password", newPassword);
}

Transaction::Transaction(Connection& connection) : connection_(connection) {
  connection_.StartTransaction();
}

Transaction::~Transaction() {
  if (done_) return;
  try {
    connection_.Rollback();
  } catch (const Error&) {
    // The connection may already be closed, which rolled the transaction back.
  }
}

void Transaction::Commit() {
  connection_.Commit();
  done_ = true;
}

}  // namespace db
