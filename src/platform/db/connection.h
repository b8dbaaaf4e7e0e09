// A connection to one encrypted database file, configured by a name=value parameter list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/handles.h"
#include "db/value.h"

namespace db {

class Query;

// The ordered parameter list of a connection. Names are matched without regard to case.
class ConnectionParams {
 public:
  void Clear() { items_.clear(); }
  void Add(std::string name, std::string value) { items_.emplace_back(std::move(name), std::move(value)); }
  // Replaces the value of the first entry with that name, or adds one.
  void Set(std::string_view name, std::string value);
  // The value of the first entry with that name; empty when there is none.
  std::string Value(std::string_view name) const;
  bool Has(std::string_view name) const;
  size_t Count() const { return items_.size(); }
  const std::vector<std::pair<std::string, std::string>>& Items() const { return items_; }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// Wait this long for another connection's lock before a statement fails as busy.
inline constexpr int kBusyTimeoutMs = 5000;

// Parameters read at Open:
//   Database     path of the file (required)
//   Password     page-encryption key; empty for a plain file
//   OpenMode     "CreateUTF8"/"CreateUTF16" create a missing file; "ReadWrite" (the default) and
//                "ReadOnly" fail on a missing file
//   LockingMode  "Normal" or "Shared" (both the engine's normal shared locking) or "Exclusive"
//   Synchronous  "Off", "Normal" or "Full"
//   DriverID     "SQLite" or absent
//   User_Name    accepted and ignored: the file has no users
// Every failure raises db::Error. One connection is used by one thread at a time.
class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  ConnectionParams& Params() { return params_; }
  const ConnectionParams& Params() const { return params_; }

  // Opens the file and checks the key with a read, so that a wrong key fails here (naming the
  // file) and not at the first statement. A failed Open leaves the file untouched.
  void Open();
  // Closes the datasets of the queries bound to it and the file; an open transaction rolls back.
  void Close();
  bool IsOpen() const { return static_cast<bool>(handle_); }

  // Runs every statement of sql in turn with the named values bound; returns the rows changed.
  // A value whose name no statement uses is an error, as is a parameter left without a value.
  int64_t Execute(std::string_view sql, const Bindings& values = {});

  // Takes the write lock at once (BEGIN IMMEDIATE), so a transaction never fails half-way
  // because another connection started writing first.
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const;

  // Makes a change and rolls it back, so that a file or folder the process may not write fails
  // now, naming the file, and not at the first save: the engine opens a file it cannot write
  // read-only without a word, and a folder that takes no journal fails only at a write. The file
  // stays as it was. The connection must be open and outside a transaction.
  void CheckWritable();

  // Re-encrypts the open file with a new key and keeps it as the Password parameter.
  void ChangePassword(const std::string& newPassword);

  // The file named by the Database parameter, for messages.
  std::string FileName() const { return params_.Value("Database"); }

 private:
  friend class Query;
  sqlite3* Handle() const;
  void Attach(Query* query);
  void Detach(Query* query);

  ConnectionParams params_;
  DatabaseHandle handle_;
  std::vector<Query*> queries_;
};

// Rolls the transaction back when it goes out of scope without Commit.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  Connection& connection_;
  bool done_ = false;
};

}  // namespace db
