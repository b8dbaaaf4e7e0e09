// Releasing the engine's handles.
#include "db/handles.h"

#include "db/sqlcipher_library.h"

namespace db {

// close_v2 defers the close until the last statement is finalized, so the order in which
// owners go away never leaks the connection.
void CloseDatabase::operator()(sqlite3* handle) const {
  SqlCipher().close_v2(handle);
}

void FinalizeStatement::operator()(sqlite3_stmt* handle) const {
  SqlCipher().finalize(handle);
}

}  // namespace db
