// QuotexBroker: the request side of the Quotex socket (QuotexCon): the sign-in with the socket
// connect, orders and candle history, each awaited through the pending tables of myclass.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

class QuotexBroker {
 public:
  // The module's SendMessage reports whether the text went out; nothing here needs to know.
  using SendFunctionType = bool (*)(const char* text);
  using ConnectFunctionType = void (*)();

  // An order duration in seconds.
  enum ExpiryEnum : int32_t {
    Seconds60 = 60,
    Seconds120 = 120,
    Seconds180 = 180,
    Seconds240 = 240,
    Seconds300 = 300
  };

  // The socket module's SendMessage and Connect exports, set by the main window before any
  // request (tests set fakes); null until then.
  std::atomic<SendFunctionType> Send{nullptr};
  std::atomic<ConnectFunctionType> Connect{nullptr};

  // Web sign-in, then the socket connect and a wait for the connection's first closed-order
  // list. Success is set once the web sign-in succeeded; Error holds the time-out text when the
  // list did not come in time. When the site refuses the session of a kept sign-in (at once or
  // by leaving it unanswered), one fresh sign-in and connect follow in the same call. signIns is
  // the web sign-ins' generation (HttpClientBroker::Generation) the session is opened under
  // (now when not given): after a Logout since, no sign-in succeeds and nothing is connected.
  std::shared_ptr<Result> Login(const std::string& email, const std::string& password, bool quiet,
                                std::optional<uint64_t> signIns = std::nullopt);

  // Unix seconds of the expiry of a non-OTC order placed now.
  static int64_t CalculateExpiry(ExpiryEnum seconds);
  // The same for an order placed at the given Unix second.
  static int64_t CalculateExpiryAt(int64_t nowUnixSeconds, ExpiryEnum seconds);

  // Places an order on the instrument with that display name; action is "call" or "put". The
  // fifth argument is not used; the last six are the order context the reply handler copies
  // into the order record. Blocks until the reply came or the wait ran out.
  std::shared_ptr<Result> SendOrder(const std::string& symbol, const std::string& action, int32_t amount,
                                    ExpiryEnum seconds, const std::string& unused, int32_t source,
                                    int32_t identifier, int32_t step, const std::string& strategyId,
                                    uint64_t publisherOrderId, const std::string& logSource);

  // The whole history reply for the instrument code and candle length, or an empty text. count
  // is not used. Blocks until the reply came or the wait ran out.
  std::string GetHistory(const std::string& code, int32_t period, int32_t count);

  // The order text of the socket protocol, members in the broker's order.
  static std::string OrderText(const std::string& code, int32_t amount, int64_t time,
                               const std::string& action, int32_t isDemo, uint64_t requestId,
                               int32_t optionType);

 private:
  // The socket connect and the wait for the ready list (or the site's refusal); false when no
  // module is installed.
  bool ConnectAndWait(const std::string& email, bool quiet, Result& result);
  // Sends one text through the module; false when no module is installed.
  bool SendText(const std::string& text) const;
};

extern QuotexBroker* QuotexCon;

// The id of the next Quotex order: the current Unix second, or the last id plus one, so that
// two orders within one second wait for replies of their own.
uint64_t NextQuotexRequestId();

// "isDemo" of the orders and the socket authorization, and "demo" of the account change: 0 for
// a "Real" account, 1 for "Demo" and any other type.
int32_t IsDemoValue(const std::string& accountType);

// "42" followed by the event name and its argument as JSON, without spaces.
std::string QuotexEventText(const std::string& event, const nlohmann::ordered_json& argument);
// The argument of such a text (an order's members, say); null when the text is none.
nlohmann::json QuotexEventArgument(const std::string& text);
