// Compiled statements over the engine's prepare/bind/step calls.
#include "db/statement.h"

#include <strings.h>
#include <cctype>

#include "db/error.h"
#include "db/sqlcipher_library.h"

namespace db {

// Without a connection the message comes from the result code alone. Masking with 0xff keeps the
// primary result code, which sits in the low byte of an extended code.
void Fail(sqlite3* connection, int code, const std::string& context) {
  std::string message = context;
  if (connection) {
    message += ": ";
    message += SqlCipher().errmsg(connection);
  } else {
    message += ": ";
    message += SqlCipher().errstr(code);
  }
  throw Error(message, code & 0xff);
}

// Removes only one leading ':', '@' or '$', so ":Id", "@Id", "$Id" and "Id" all give "Id". The
// comparison that follows is case-sensitive.
std::string_view BareParameterName(std::string_view name) {
  if (!name.empty() && (name.front() == ':' || name.front() == '@' || name.front() == '$')) {
    name.remove_prefix(1);
  }
  return name;
}

Statement::Statement(sqlite3* connection, std::string_view sql) : connection_(connection) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int rc = SqlCipher().prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
  // The handle is taken before the check, so whatever prepare returned is owned when Fail throws.
  // Text with no statement returns SQLITE_OK with a null handle, which is what Empty reports.
  handle_.reset(raw);
  if (rc != SQLITE_OK) {
    Fail(connection, rc, "Cannot prepare \"" + std::string(sql.substr(0, 200)) + "\"");
  }
  // The tail points just past the first statement. For "SELECT 1; SELECT 2" that is index 9.
  consumed_ = tail ? static_cast<size_t>(tail - sql.data()) : sql.size();
}

void Statement::Bind(const Bindings& values, std::vector<bool>& used) {
  sqlite3_stmt* stmt = handle_.get();
  // Clearing drops the values of the previous run before new ones are bound.
  SqlCipher().clear_bindings(stmt);
  int count = SqlCipher().bind_parameter_count(stmt);
  // Parameter indexes start at 1. A name written twice in the SQL has one index.
  for (int index = 1; index <= count; ++index) {
    const char* rawName = SqlCipher().bind_parameter_name(stmt, index);
    if (!rawName) throw Error("Statement uses an unnamed parameter; only :Name parameters are bound");
    std::string_view name = BareParameterName(rawName);
    // The last value given for a name wins, as assigning a parameter twice would.
    const Value* found = nullptr;
    // The loop does not stop at a match: every value with this name is marked used, and the last
    // one is bound.
    for (size_t i = 0; i < values.size(); ++i) {
      if (BareParameterName(values[i].first) == name) {
        found = &values[i].second;
        used[i] = true;
      }
    }
    if (!found) throw Error("No value for parameter :" + std::string(name));
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(*found)) {
      rc = SqlCipher().bind_null(stmt, index);
    } else if (auto* text = std::get_if<std::string>(found)) {
      // SQLITE_TRANSIENT makes the engine copy the text, so the value may change after binding.
      rc = SqlCipher().bind_text64(stmt, index, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (auto* integer = std::get_if<int64_t>(found)) {
      rc = SqlCipher().bind_int64(stmt, index, *integer);
    } else if (auto* real = std::get_if<double>(found)) {
      rc = SqlCipher().bind_double(stmt, index, *real);
    } else if (auto* flag = std::get_if<bool>(found)) {
      rc = SqlCipher().bind_int(stmt, index, *flag ? 1 : 0);
    }
    if (rc != SQLITE_OK) Fail(connection_, rc, "Cannot bind parameter :" + std::string(name));
  }
}

bool Statement::Step() {
  int rc = SqlCipher().step(handle_.get());
  // Any code other than a row or done throws, quoting up to 200 characters of the statement's
  // text.
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // The engine may return no text, which is read as empty.
  std::string sql = SqlCipher().sql(handle_.get()) ? SqlCipher().sql(handle_.get()) : "";
  Fail(connection_, rc, "Cannot run \"" + sql.substr(0, 200) + "\"");
}

void Statement::Reset() {
  SqlCipher().reset(handle_.get());
}

int Statement::ColumnCount() const {
  return SqlCipher().column_count(handle_.get());
}

std::string Statement::ColumnName(int index) const {
  const char* name = SqlCipher().column_name(handle_.get(), index);
  return name ? name : "";
}

int Statement::ColumnIndex(std::string_view name) const {
  int count = ColumnCount();
  for (int i = 0; i < count; ++i) {
    const char* column = SqlCipher().column_name(handle_.get(), i);
    // The lengths are compared first, so "Id" does not match "IdCard" through the prefix compare
    // of strncasecmp. The first match wins.
    if (column && name.size() == std::char_traits<char>::length(column) &&
        strncasecmp(column, name.data(), name.size()) == 0) {
      return i;
    }
  }
  return -1;
}

bool Statement::IsNull(int index) const {
  return SqlCipher().column_type(handle_.get(), index) == SQLITE_NULL;
}

std::string Statement::Text(int index) const {
  const unsigned char* text = SqlCipher().column_text(handle_.get(), index);
  // The length is read after column_text, so the copy keeps any zero bytes. A NULL value gives an
  // empty string.
  int bytes = SqlCipher().column_bytes(handle_.get(), index);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes)) : std::string();
}

int64_t Statement::Integer(int index) const {
  return SqlCipher().column_int64(handle_.get(), index);
}

double Statement::Float(int index) const {
  return SqlCipher().column_double(handle_.get(), index);
}

bool Statement::Boolean(int index) const {
  switch (SqlCipher().column_type(handle_.get(), index)) {
    case SQLITE_NULL:
      return false;
    case SQLITE_INTEGER:
      return SqlCipher().column_int64(handle_.get(), index) != 0;
    case SQLITE_FLOAT:
      return SqlCipher().column_double(handle_.get(), index) != 0.0;
    default:
      break;
  }
  // Blob or text values are trimmed of spaces and tabs, then "true" and "false" are compared
  // without regard to case. Empty text is false.
  std::string text = Text(index);
  size_t start = text.find_first_not_of(" \t");
  size_t end = text.find_last_not_of(" \t");
  std::string word = start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
  if (strcasecmp(word.c_str(), "true") == 0) return true;
  if (strcasecmp(word.c_str(), "false") == 0 || word.empty()) return false;
  // Other text is read as a number by the engine. "2" is true; "0" is false.
  return SqlCipher().column_double(handle_.get(), index) != 0.0;
}

}  // namespace db
