// SQLCipher's entry points (the encrypted SQLite engine), loaded on first use.
#pragma once

#include <sqlite3.h>

#include "loader/library.h"

namespace db {

// The library the process loads, as Debian's libsqlcipher-dev installs it; it brings libcrypto.
inline constexpr const char* kSqlCipherSoname = "libsqlcipher.so.0";

// The engine's functions the database room calls, each sqlite3_<name> held as <name>.
// sqlite3_key and sqlite3_rekey are declared only with SQLITE_HAS_CODEC, which the room is
// compiled with.
// clang-format off
#define SARVELION_SQLCIPHER_FUNCTIONS(X)                                                     \
  X(sqlite3_, open_v2) X(sqlite3_, close_v2) X(sqlite3_, busy_timeout) X(sqlite3_, key)      \
  X(sqlite3_, rekey) X(sqlite3_, exec) X(sqlite3_, errmsg) X(sqlite3_, errstr)               \
  X(sqlite3_, get_autocommit) X(sqlite3_, total_changes) X(sqlite3_, prepare_v2)             \
  X(sqlite3_, finalize) X(sqlite3_, reset) X(sqlite3_, step) X(sqlite3_, sql)                \
  X(sqlite3_, clear_bindings) X(sqlite3_, bind_parameter_count)                              \
  X(sqlite3_, bind_parameter_name) X(sqlite3_, bind_null) X(sqlite3_, bind_text64)           \
  X(sqlite3_, bind_int64) X(sqlite3_, bind_double) X(sqlite3_, bind_int)                     \
  X(sqlite3_, column_count) X(sqlite3_, column_name) X(sqlite3_, column_type)                \
  X(sqlite3_, column_text) X(sqlite3_, column_bytes) X(sqlite3_, column_int64)               \
  X(sqlite3_, column_double)
// clang-format on
SARVELION_LOADER_TABLE(SqlCipherLibrary, "libsqlcipher", kSqlCipherSoname, SARVELION_SQLCIPHER_FUNCTIONS);

// The process's engine, loaded by the first caller. Connection::Open is that caller and fails
// with Error when the engine cannot be had; every other call works on an open connection.
inline const SqlCipherLibrary& SqlCipher() {
  return loader::ProcessTable<SqlCipherLibrary>();
}

}  // namespace db
