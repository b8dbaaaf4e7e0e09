// A query bound to a connection: SQL text, named parameters, and the rows it returns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "db/value.h"

namespace db {

class Connection;
class Statement;

// One column of the current row. Valid until the query moves or closes.
class Field {
 public:
  Field(const Statement& statement, int index) : statement_(statement), index_(index) {}
  bool IsNull() const;
  std::string AsString() const;
  int64_t AsInteger() const;
  double AsFloat() const;
  // A column written as 1/0 or as the words true/false reads as a flag.
  bool AsBoolean() const;

 private:
  const Statement& statement_;
  int index_;
};

// Use:  query.SetSQL("SELECT * FROM Login WHERE UserId=:UserId");
//       query.BindText("UserId", id); query.Open();
//       for (; !query.Eof(); query.Next()) query.FieldByName("Password").AsString();
// Every failure raises db::Error. The query keeps its compiled statement while the SQL text
// stays the same, so a statement run many times is compiled once.
class Query {
 public:
  explicit Query(Connection& connection);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Sets the SQL text and forgets the values bound so far.
  void SetSQL(std::string_view sql);
  const std::string& SQL() const { return sql_; }

  // Named parameters, written with or without the leading ':'.
  void Bind(std::string name, Value value);
  void BindText(std::string name, std::string value) { Bind(std::move(name), Value(std::move(value))); }
  void BindInteger(std::string name, int64_t value) { Bind(std::move(name), Value(value)); }
  void BindFloat(std::string name, double value) { Bind(std::move(name), Value(value)); }
  void BindBoolean(std::string name, bool value) { Bind(std::move(name), Value(value)); }
  void BindNull(std::string name) { Bind(std::move(name), Value(nullptr)); }

  // Runs a statement that returns rows and stands on the first one (Eof when there is none).
  void Open();
  bool Active() const { return active_; }
  bool Eof() const { return !hasRow_; }
  void Next();
  // The column of the current row; raises db::Error when the row has no such column.
  Field FieldByName(std::string_view name) const;
  // Ends the dataset; the connection stays open.
  void Close();

  // Runs the text, which may hold several statements; returns the rows changed.
  int64_t ExecSQL();

 private:
  friend class Connection;
  void ReleaseStatement();
  void ConnectionGone();
  Statement& Prepared();

  Connection* connection_;
  std::string sql_;
  Bindings values_;
  std::unique_ptr<Statement> statement_;
  bool singleStatement_ = false;
  bool active_ = false;
  bool hasRow_ = false;
};

}  // namespace db
