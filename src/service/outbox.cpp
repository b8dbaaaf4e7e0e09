// Reads and writes the outbox rows with bound statements.
#include "service/outbox.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string_view>

#include "core/database_statements.h"
#include "core/json_read.h"
#include "db/connection.h"
#include "db/error.h"
#include "db/query.h"
#include "service/service_messages.h"

namespace outbox {
namespace {

// Rows carry their rowid so that one row is deleted alone: an order's open and closed reports
// share order id, broker, account and flag.
constexpr std::string_view kSelectKey =
    "SELECT rowid AS RowKey, * FROM LocalOrder WHERE OrderId=:OrderId AND Broker=:Broker AND "
    "Account=:Account AND IsPublisher=:IsPublisher ORDER BY rowid";
// All rows of one account, oldest first; Rows reorders them.
constexpr std::string_view kSelectAccount =
    "SELECT rowid AS RowKey, * FROM LocalOrder WHERE Broker=:Broker AND Account=:Account ORDER BY rowid";
constexpr std::string_view kDeleteRow = "DELETE FROM LocalOrder WHERE rowid=:RowKey";

// When set, Store throws the error a full database raises before reading or writing anything. It
// is atomic because stores may run on other threads.
std::atomic<bool> fullDiskForTests{false};

// Each result row becomes a Row, and its kind is derived from the flag and the message, not
// stored. The statement must select the RowKey alias, as both selects here do.
std::vector<Row> Read(db::Query& query) {
  std::vector<Row> rows;
  for (query.Open(); !query.Eof(); query.Next()) {
    Row row;
    row.RowId = query.FieldByName("RowKey").AsInteger();
    row.OrderId = query.FieldByName("OrderId").AsString();
    row.IsPublisher = query.FieldByName("IsPublisher").AsBoolean();
    row.Message = query.FieldByName("Message").AsString();
    row.Type = KindOf(row.IsPublisher, row.Message);
    rows.push_back(std::move(row));
  }
  query.Close();
  return rows;
}

// Rows of one order id, broker, account and flag, oldest first, read with bound values.
std::vector<Row> RowsOfKey(db::Connection& connection, const std::string& orderId, bool isPublisher,
                           const std::string& account, const std::string& broker) {
  db::Query query(connection);
  query.SetSQL(kSelectKey);
  query.BindText("OrderId", orderId);
  query.BindText("Broker", broker);
  query.BindText("Account", account);
  query.BindBoolean("IsPublisher", isPublisher);
  return Read(query);
}

}  // namespace

// A publisher row is a signal whatever its message. Any other row is a closed report only when its
// message's Type is "addhistoryorder"; every other message, one without a Type included, counts as
// an open report.
Kind KindOf(bool isPublisher, const std::string& message) {
  if (isPublisher) return Kind::Signal;
  const auto parsed = service::Json::parse(message, nullptr, false);
  const auto type = jsonread::ReadText(parsed, "Type");
  return type && *type == "addhistoryorder" ? Kind::ClosedReport : Kind::OpenReport;
}

// Keeps at most one row per key and kind. It returns true when it inserted the row and false when
// such a report was held already. An order's open and closed reports can both be held.
bool Store(db::Connection& connection, const std::string& orderId, bool isPublisher,
           const std::string& account, const std::string& broker, const std::string& message) {
  if (fullDiskForTests) throw db::Error("database or disk is full");
  // The check and the insert form one transaction, so two threads storing the same report
  // cannot both find no row; a caller's transaction (the removal of the buy the report answers)
  // takes them in.
  std::optional<db::Transaction> transaction;
  // It opens its own transaction only when the caller has none, so it joins the caller's instead
  // of nesting one.
  if (!connection.InTransaction()) transaction.emplace(connection);
  const Kind kind = KindOf(isPublisher, message);
  const auto held = RowsOfKey(connection, orderId, isPublisher, account, broker);
  const bool found =
      std::any_of(held.begin(), held.end(), [kind](const Row& row) { return row.Type == kind; });
  if (!found) {
    connection.Execute(statements::kLocalOrderInsert, {{"OrderId", orderId},
                                                       {"IsPublisher", isPublisher},
                                                       {"Account", account},
                                                       {"Broker", broker},
                                                       {"Message", message}});
  }
  if (transaction) transaction->Commit();
  return !found;
}

// The stable partition moves closed reports behind open reports and signals, each group keeping
// rowid order. For example, rowids 1 closed, 2 open, 3 signal come out as 2, 3, 1, so an order's
// open report comes before its closed report.
std::vector<Row> Rows(db::Connection& connection, const std::string& broker, const std::string& account) {
  db::Query query(connection);
  query.SetSQL(kSelectAccount);
  query.BindText("Broker", broker);
  query.BindText("Account", account);
  auto rows = Read(query);
  std::stable_partition(rows.begin(), rows.end(),
                        [](const Row& row) { return row.Type != Kind::ClosedReport; });
  return rows;
}

// Only non-publisher rows match, and an open or a closed report alike counts.
bool HoldsReport(db::Connection& connection, const std::string& orderId, const std::string& broker,
                 const std::string& account) {
  return !RowsOfKey(connection, orderId, false, account, broker).empty();
}

// rowId comes from Row::RowId. A rowid that is no longer in the table deletes nothing.
void Delete(db::Connection& connection, int64_t rowId) {
  connection.Execute(kDeleteRow, {{"RowKey", rowId}});
}

void SetFullDiskForTests(bool full) {
  fullDiskForTests = full;
}

}  // namespace outbox
