// The service socket's wire format: the request texts, the order record and the list elements.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/records.h"

namespace service {

using Json = nlohmann::ordered_json;

// Compact UTF-8 text of a message; invalid UTF-8 in a value is replaced, never raised.
std::string ToText(const Json& message);

// The service order record: open form (inner object of "addopenorder") and closed form
// (inner object of "addhistoryorder"), keys in the order the service expects.
Json OpenOrderRecord(const OrdersListView& order);
Json ClosedOrderRecord(const OrdersListView& order);

std::string LoginMessage(const std::string& userId, const std::string& password);
std::string SignalMessage(const std::string& signalText);
std::string AddOpenOrderMessage(const OrdersListView& order);
std::string AddHistoryOrderMessage(const OrdersListView& order);
std::string UpdateOpenOrderMessage(const std::string& orderId, double openPrice, uint64_t endTime);
std::string HistoryListRequest(const std::string& accountId);
std::string OpenListRequest(const std::string& accountId);
std::string CopyListRequest(const std::string& accountId, const std::string& broker);
std::string PingMessage();

// An order of the service's open or history list. Keys the element lacks leave the field
// empty or zero; nothing when a number does not fit its field (1e300 for "Source"); a key of
// the wrong JSON type raises nlohmann::json::exception.
std::optional<OrdersListView> OrderFromList(const Json& element);

}  // namespace service
