// Queries over a connection: binding, rows and fields.
#include "db/query.h"

#include "db/connection.h"
#include "db/error.h"
#include "db/sqlcipher_library.h"
#include "db/statement.h"

namespace db {
namespace {

// True when the text holds nothing but spaces, tabs, line breaks and semicolons. Prepared uses it
// on the text after the first statement, so "SELECT 1;  " counts as one statement, while a
// trailing comment or a second statement does not.
bool OnlyBlanks(std::string_view text) {
  return text.find_first_not_of(" \t\r\n;") == std::string_view::npos;
}

// Throws for the first value that no parameter took. For example, binding "Id" to a statement that
// only has :UserId raises "no parameter :Id".
void CheckAllUsed(const Bindings& values, const std::vector<bool>& used) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (!used[i])
      throw Error("The statement has no parameter :" + std::string(BareParameterName(values[i].first)));
  }
}

}  // namespace

bool Field::IsNull() const {
  return statement_.IsNull(index_);
}
std::string Field::AsString() const {
  return statement_.Text(index_);
}
int64_t Field::AsInteger() const {
  return statement_.Integer(index_);
}
double Field::AsFloat() const {
  return statement_.Float(index_);
}
bool Field::AsBoolean() const {
  return statement_.Boolean(index_);
}

// Attaching lets the connection call ConnectionGone if it is destroyed before this query.
Query::Query(Connection& connection) : connection_(&connection) {
  connection_->Attach(this);
}

Query::~Query() {
  // The statement is finalized before detaching, while the connection's handle still exists.
  ReleaseStatement();
  if (connection_) connection_->Detach(this);
}

void Query::SetSQL(std::string_view sql) {
  Close();
  values_.clear();
  // The same text keeps the compiled statement, which Close has just reset. Different text drops
  // it so that Prepared compiles the new text.
  if (sql == sql_) return;
  statement_.reset();
  sql_ = sql;
}

// Names are compared without their prefix, so ":Id" and "Id" share one entry and a later Bind
// replaces the earlier value.
void Query::Bind(std::string name, Value value) {
  for (auto& [key, current] : values_) {
    if (BareParameterName(key) == BareParameterName(name)) {
      current = std::move(value);
      return;
    }
  }
  values_.emplace_back(std::move(name), std::move(value));
}

Statement& Query::Prepared() {
  if (!connection_) throw Error("The query's connection no longer exists");
  if (!statement_) {
    auto statement = std::make_unique<Statement>(connection_->Handle(), sql_);
    if (statement->Empty()) throw Error("The query has no SQL text");
    // For example, "SELECT 1; SELECT 2" consumes 9 characters. The rest, " SELECT 2", is not
    // blank, so the text counts as several statements.
    singleStatement_ = OnlyBlanks(std::string_view(sql_).substr(statement->Consumed()));
    statement_ = std::move(statement);
  }
  return *statement_;
}

void Query::Open() {
  Close();
  Statement& statement = Prepared();
  if (!singleStatement_) throw Error("A query that returns rows holds one statement");
  std::vector<bool> used(values_.size(), false);
  statement.Bind(values_, used);
  CheckAllUsed(values_, used);
  hasRow_ = statement.Step();
  active_ = true;
}

void Query::Next() {
  // Does nothing when the query is closed or already past the last row.
  if (!active_ || !hasRow_) return;
  hasRow_ = statement_->Step();
}

Field Query::FieldByName(std::string_view name) const {
  if (!active_ || !hasRow_) throw Error("The query has no current row");
  int index = statement_->ColumnIndex(name);
  if (index < 0) throw Error("Field '" + std::string(name) + "' not found");
  // The Field refers to statement_, so it reads whatever row the statement stands on after a later
  // Step.
  return Field(*statement_, index);
}

void Query::Close() {
  // Resetting keeps the compiled statement for the next Open or ExecSQL.
  if (statement_) statement_->Reset();
  active_ = false;
  hasRow_ = false;
}

int64_t Query::ExecSQL() {
  Close();
  Statement& statement = Prepared();
  // Text with several statements is handed whole to the connection together with every bound
  // value. The compiled first statement is then used only to tell the two cases apart.
  if (!singleStatement_) return connection_->Execute(sql_, values_);
  std::vector<bool> used(values_.size(), false);
  statement.Bind(values_, used);
  CheckAllUsed(values_, used);
  sqlite3* handle = connection_->Handle();
  const int64_t before = SqlCipher().total_changes(handle);
  // Any rows are stepped over and discarded.
  while (statement.Step()) {
  }
  statement.Reset();
  // The result is the difference in the connection's total change count. For example, 10 before
  // and 13 after returns 3.
  return SqlCipher().total_changes(handle) - before;
}

void Query::ReleaseStatement() {
  statement_.reset();
  active_ = false;
  hasRow_ = false;
}

void Query::ConnectionGone() {
  ReleaseStatement();
  // With the pointer null, Prepared throws on later use and the destructor skips Detach.
  connection_ = nullptr;
}

}  // namespace db
