// The outbox (table LocalOrder): service messages that could not reach a logged-in service, kept
// until sent again.
//
// Row layout: OrderId, IsPublisher, Account and Broker as always; Message holds the whole text to
// send: a signal's body (IsPublisher set), or a report's "addopenorder" or "addhistoryorder"
// message. A report row's kind is read from its message's "Type", so the rows of earlier versions
// (open reports only) read as open reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace db {
class Connection;
}

namespace outbox {

enum class Kind { Signal, OpenReport, ClosedReport };

// The kind of a row with that flag and message text.
Kind KindOf(bool isPublisher, const std::string& message);

struct Row {
  int64_t RowId = 0;
  std::string OrderId;  // kept as text: Quotex order ids are not numbers
  bool IsPublisher = false;
  Kind Type = Kind::OpenReport;
  std::string Message;
};

// Stores one message unless a row with the same order id, broker, account and kind is there.
// Returns whether a row was added. The connection is open; raises db::Error on failure. Runs in
// the connection's transaction when one is open, else in one of its own.
bool Store(db::Connection& connection, const std::string& orderId, bool isPublisher,
           const std::string& account, const std::string& broker, const std::string& message);

// The rows of one broker account in the order they go out: as stored, except that closed
// reports follow the others, so an order's open report always goes before its closed one.
std::vector<Row> Rows(db::Connection& connection, const std::string& broker, const std::string& account);

// Whether a report of that order waits for that broker account.
bool HoldsReport(db::Connection& connection, const std::string& orderId, const std::string& broker,
                 const std::string& account);

// Removes the one row read as rowId.
void Delete(db::Connection& connection, int64_t rowId);

// Tests only: while set, Store fails as on a full disk.
void SetFullDiskForTests(bool full);

}  // namespace outbox
