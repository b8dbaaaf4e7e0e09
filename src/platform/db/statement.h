// One compiled SQL statement: named-parameter binding, stepping and column access.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/handles.h"
#include "db/value.h"

namespace db {

class Statement {
 public:
  // Compiles the first statement of sql; Consumed() is the length of the text it took,
  // so the next statement starts there. Throws db::Error.
  Statement(sqlite3* connection, std::string_view sql);

  // True when the text held no statement at all (only blanks or comments).
  bool Empty() const { return !handle_; }
  size_t Consumed() const { return consumed_; }

  // Binds every parameter of the statement from values; a parameter without a value is an
  // error (the engine would quietly bind NULL). used[i] is set for each value taken.
  void Bind(const Bindings& values, std::vector<bool>& used);
  // Runs to the next row: true when a row is ready, false when the statement is done.
  bool Step();
  void Reset();

  int ColumnCount() const;
  std::string ColumnName(int index) const;
  // -1 when no column has that name (compared without regard to case, as the engine does).
  int ColumnIndex(std::string_view name) const;
  bool IsNull(int index) const;
  std::string Text(int index) const;
  int64_t Integer(int index) const;
  double Float(int index) const;
  // 1/0 (or any number), or the words true/false that older rows hold as text.
  bool Boolean(int index) const;

 private:
  sqlite3* connection_;
  StatementHandle handle_;
  size_t consumed_ = 0;
};

// Throws db::Error for a failed engine call on connection, with the engine's message.
[[noreturn]] void Fail(sqlite3* connection, int code, const std::string& context);

// The name without its leading ':', '@' or '$'.
std::string_view BareParameterName(std::string_view name);

}  // namespace db
