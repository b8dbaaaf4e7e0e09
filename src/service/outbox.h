// The outbox (table LocalOrder): service messages whose sending failed, kept until sent again.
#pragma once

#include <string>
#include <vector>

namespace db {
class Connection;
}

namespace outbox {

struct Row {
  std::string OrderId;  // kept as text: Quotex order ids are not numbers
  bool IsPublisher = false;
  std::string Message;
};

// Stores one message unless a row with the same order id, broker, account and kind is there.
// Returns whether a row was added. The connection is open; raises db::Error on failure.
bool Store(db::Connection& connection, const std::string& orderId, bool isPublisher,
           const std::string& account, const std::string& broker, const std::string& message);

// The rows of one broker account, in stored order.
std::vector<Row> Rows(db::Connection& connection, const std::string& broker, const std::string& account);

// Removes the one row of that order id, kind, broker and account.
void Delete(db::Connection& connection, const std::string& orderId, bool isPublisher,
            const std::string& account, const std::string& broker);

}  // namespace outbox
