// Reads and writes the outbox rows with bound statements.
#include "service/outbox.h"

#include "core/database_statements.h"
#include "db/connection.h"
#include "db/query.h"

namespace outbox {

bool Store(db::Connection& connection, const std::string& orderId, bool isPublisher,
           const std::string& account, const std::string& broker, const std::string& message) {
  // The check and the insert form one transaction, so two threads storing the same report
  // cannot both find no row.
  db::Transaction transaction(connection);
  bool found = false;
  {
    db::Query query(connection);
    query.SetSQL(statements::kLocalOrderSelectOne);
    query.BindText("OrderId", orderId);
    query.BindText("Broker", broker);
    query.BindText("Account", account);
    query.BindBoolean("IsPublisher", isPublisher);
    query.Open();
    found = !query.Eof();
    query.Close();
  }
  if (!found) {
    connection.Execute(statements::kLocalOrderInsert, {{"OrderId", orderId},
                                                       {"IsPublisher", isPublisher},
                                                       {"Account", account},
                                                       {"Broker", broker},
                                                       {"Message", message}});
  }
  transaction.Commit();
  return !found;
}

std::vector<Row> Rows(db::Connection& connection, const std::string& broker, const std::string& account) {
  std::vector<Row> rows;
  db::Query query(connection);
  query.SetSQL(statements::kLocalOrderSelectByAccount);
  query.BindText("Broker", broker);
  query.BindText("Account", account);
  for (query.Open(); !query.Eof(); query.Next()) {
    Row row;
    row.OrderId = query.FieldByName("OrderId").AsString();
    row.IsPublisher = query.FieldByName("IsPublisher").AsBoolean();
    row.Message = query.FieldByName("Message").AsString();
    rows.push_back(std::move(row));
  }
  query.Close();
  return rows;
}

void Delete(db::Connection& connection, const std::string& orderId, bool isPublisher,
            const std::string& account, const std::string& broker) {
  connection.Execute(
      statements::kLocalOrderDelete,
      {{"OrderId", orderId}, {"Broker", broker}, {"Account", account}, {"IsPublisher", isPublisher}});
}

}  // namespace outbox
