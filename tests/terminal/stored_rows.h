// Rows stored in data.db before the terminal starts, written with the program's own statements on
// the main connection: the service login, broker accounts, and Deriv chart layouts with their
// candle cache.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/database_statements.h"
#include "core/local_database.h"
#include "db/query.h"

namespace testsupport {

// One stored broker account row.
struct StoredAccount {
  // The account id, written to the accountid column as given; it is not checked for uniqueness
  // here.
  std::string accountId{};
  std::string broker{};  // "Binary" or "Quotex"
  // Written unchanged to accountType; a row built without naming a type is stored as a demo
  // account.
  std::string accountType = "Demo";
  // Stored in isActive as the integer 1 for true and 0 for false.
  bool active = false;
  std::string token{};
  std::string email{};
  std::string password{};
  // Defaults to "USD", so an account written without naming a currency is stored with it.
  std::string currency = "USD";
};

// Stores the service login, running the program's login delete statement before its insert so that
// a second call replaces the first login.
inline void StoreLogin(const std::string& userId, const std::string& password) {
  MainDatabaseSession session;
  session.Connection().Execute(statements::kLoginDeleteAll);
  session.Connection().Execute(statements::kLoginInsert, {{"UserId", userId}, {"Password", password}});
}

// Inserts one account row for the service user userEmail; nothing is deleted first, so each call
// adds a row, even for an id already stored.
inline void StoreAccount(const StoredAccount& a, const std::string& userEmail) {
  MainDatabaseSession session;
  session.Connection().Execute(statements::kAccountInsert,
                               {{"accountid", a.accountId},
                                {"accountEmail", a.email},
                                {"password", a.password},
                                {"token", a.token},
                                {"accountType", a.accountType},
                                {"broker", a.broker},
                                {"isActive", db::Value(int64_t{a.active ? 1 : 0})},
                                {"currency", a.currency},
                                {"useremail", userEmail}});
}

// A stored Deriv chart layout and its candle cache (epoch, price).
inline void StoreCachedChart(const std::string& chartId, const std::string& symbolValue, int32_t seconds,
                             const std::vector<std::pair<int64_t, double>>& candles) {
  // Each helper opens its own session, so a call's rows are written before it returns and before
  // the terminal is built.
  MainDatabaseSession session;
  // Symbol is symbolValue without its first three characters, e.g. "frxEURUSD" gives "EURUSD"; a
  // value of exactly three characters gives "", and a shorter one makes substr throw
  // std::out_of_range. The other columns are fixed: a Binary chart of type 0, five digits, point
  // 0.00001.
  session.Connection().Execute(statements::kChartModelInsert, {{"ChartId", chartId},
                                                               {"ProfileId", ""},
                                                               {"Symbol", symbolValue.substr(3)},
                                                               {"SymbolValue", symbolValue},
                                                               {"TimeFrame", db::Value(int64_t{seconds})},
                                                               {"ChartType", db::Value(int64_t{0})},
                                                               {"BrokerType", "Binary"},
                                                               {"BullFillColor", "RGB(0, 128, 128)"},
                                                               {"BearFillColor", "RGB(255, 99, 71)"},
                                                               {"ShiftFromEnd", false},
                                                               {"ScrollToEnd", true},
                                                               {"Scale", 2.0},
                                                               {"ShowGridLine", true},
                                                               {"ShowPriceLine", false},
                                                               {"LineSelected", ""},
                                                               {"ElipseSelected", ""},
                                                               {"Digit", db::Value(int64_t{5})},
                                                               {"Point", 0.00001},
                                                               {"Exchange", ""}});
  // Each (epoch, price) pair becomes one flat candle whose open, high, low and close all equal
  // price, e.g. (60, 1.1) stores 1.1 four times at epoch 60 under the Demo account type; an empty
  // list stores the layout alone.
  for (const auto& [epoch, price] : candles)
    session.Connection().Execute(statements::kLiveChartCandleInsertBinary,
                                 {{"Symbol", symbolValue},
                                  {"TimeFrame", db::Value(int64_t{seconds})},
                                  {"AccountType", "Demo"},
                                  {"Close", price},
                                  {"High", price},
                                  {"Epoch", db::Value(epoch)},
                                  {"Low", price},
                                  {"Open", price}});
}

}  // namespace testsupport
