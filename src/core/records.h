// The plain records that travel between subsystems: orders, instruments, bars, time frames,
// account rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"

// A copyable value for one order row. Every number starts at zero and every text starts empty, so
// a row filled field by field keeps those defaults for any field it never sets.
class OrdersListView {
 public:
  OrdersListView() = default;
  OrdersListView(const OrdersListView&) = default;
  OrdersListView& operator=(const OrdersListView&) = default;

  std::string BrokerAcountType;
  std::string UpdateTime;
  std::string Condition;
  double Fee = 0;
  std::string FeeAsset;
  std::string TimeInForce;
  double AveragePrice = 0;
  double Filled = 0;
  std::string OrderStatus;
  std::string OrderId;
  std::string BrokerAccountId;
  double Total = 0;
  uint64_t StartEpoch = 0;
  uint64_t EndEpoch = 0;
  int32_t Source = 0;
  int32_t Identifier = 0;
  std::string StrategyId;
  std::string StrategyName;
  std::string PublisherOrderId;
  int32_t Step = 0;
  double ExpectedProfit = 0;
  std::string Symbol;
  std::string SymbolValue;
  std::string Type;
  double Amount = 0;
  std::string StartTime;
  std::string CloseTime;
  std::string Barrier;
  double OpenPrice = 0;
  double ClosePrice = 0;
  double Profit = 0;
  double InitialBalance = 0;
  bool Found = false;
  std::string Total1;
  std::string CustomOrderId;
  std::string Role;
  double Price = 0;
  std::string Quote;
  std::string QuoteAmount;
  double Stop = 0;
  std::string Direction;
};

// One instrument of the active broker. SymbolViewModel hands out copies made through this copy
// constructor, Durations included, so a caller's copy does not change when the list does.
class ActiveSymbol {
 public:
  ActiveSymbol() = default;
  ActiveSymbol(const ActiveSymbol&) = default;
  ActiveSymbol& operator=(const ActiveSymbol&) = default;

  // SymbolViewModel::Name looks instruments up by this broker code, and SymbolViewModel::Symbol
  // looks them up by Name below.
  std::string Symbol;
  bool AllowForwardStarting = false;
  bool ExchangeIsOpen = false;
  double Pip = 0;
  int32_t Digits = 0;
  std::string Name;
  std::string Token;
  std::string Exchange;
  double PayoutShort = 0;
  double PayoutLong = 0;
  std::vector<int32_t> Durations;
};

// An aggregate with zero defaults, so Ohlc{} is an all-zero bar and fields can be set by name.
struct Ohlc {
  double Close = 0;
  int32_t Epoch = 0;
  double High = 0;
  double Low = 0;
  double Open = 0;
  int32_t OpenTime = 0;
};

// There is no default constructor, so a time frame always gets its name, label and length in
// seconds, and both strings are moved in.
class TimeFrameBase {
 public:
  TimeFrameBase(std::string name, std::string label, int32_t seconds)
      : Name(std::move(name)), Label(std::move(label)), Seconds(seconds) {}

  std::string Name;
  std::string Label;
  int32_t Seconds = 0;
};

// Copyable so that the session's Accounts list can hold its rows by value.
class AccountInfo {
 public:
  AccountInfo() = default;
  AccountInfo(const AccountInfo&) = default;
  AccountInfo& operator=(const AccountInfo&) = default;

  std::string AccountId;
  int32_t Id = 0;
  std::string AccountEmail;
  std::string Password;
  std::string Broker;
  std::string AccountType;
};
