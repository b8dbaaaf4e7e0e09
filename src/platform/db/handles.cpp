// Releasing the engine's handles.
#include "db/handles.h"

#include <sqlite3.h>

namespace db {

// close_v2 defers the close until the last statement is finalized, so the order in which
// owners go away never leaks the connection.
void CloseDatabase::operator()(sqlite3* handle) const {
  sqlite3_close_v2(handle);
}

void FinalizeStatement::operator()(sqlite3_stmt* handle) const {
  sqlite3_finalize(handle);
}

}  // namespace db
