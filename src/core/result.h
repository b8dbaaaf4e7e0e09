// Result: one request and its reply, shared by the requester and a pending-request table.
#pragma once

#include <cstdint>
#include <string>

#include "concurrency/event.h"

enum OrderSource : int32_t { UserOrder = 0, CopiedOrder = 2 };

class Result {
 public:
  Result() = default;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  std::string StrategyName;
  int32_t Step = 0;
  int32_t Source = 0;
  uint64_t PublisherOrderId = 0;
  std::string StrategyId;
  int32_t Identifier = 0;
  uint64_t OrderNumber = 0;
  std::string LogSource;
  bool Success = false;
  concurrency::Event Completed;
  std::string Payload;
  std::string Message;
  std::string Error;
  std::string Request;
};
