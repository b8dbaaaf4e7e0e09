// A stand-in for the Deriv feed in tests: takes the texts DerivBroker sends and hands replies to
// the UI thread, where they complete pending Results the way the feed's dispatch does.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "brokers/broker_session.h"
#include "core/static.h"
#include "support/pump.h"
#include "ui/dispatch.h"

namespace testsupport {

// The dispatch of one reply: the pending Result is found by "req_id" and left in the table,
// filled by "msg_type" and completed. Returns whether a pending Result took the reply.
inline bool DispatchDerivReply(const std::string& text) {
  const auto message = nlohmann::json::parse(text);
  auto pending = myclass->PendingRequests.Find(message.value("req_id", uint64_t{0}));
  if (!pending) return false;
  Result& result = **pending;
  const std::string type = message.value("msg_type", "");
  const auto errorText = [&] { return message["error"]["message"].get<std::string>(); };
  if (type == "candles") {
    result.Payload = text;
  } else if (type == "proposal_open_contract") {
    result.Message = text;
    result.Success = true;
  } else if (type == "proposal") {
    result.Payload = text;
    if (message.contains("proposal")) {
      result.Success = true;
    } else {
      result.Error = errorText();
    }
  } else if (type == "authorize") {
    if (message.contains("authorize")) {
      result.Message = text;
      result.Success = true;
    } else {
      result.Error = errorText();
    }
  } else if (type == "buy") {
    if (message.contains("buy")) {
      result.OrderNumber = message["buy"]["contract_id"].get<uint64_t>();
      result.Message = "Order opened successfully";
      result.Success = true;
    } else {
      result.Error = errorText();
    }
  } else if (type == "trading_durations" || type == "trading_times" || type == "active_symbols") {
    result.Success = true;
  } else {
    return false;
  }
  result.Completed.Set();
  return true;
}

// Records every sent text; for each, the responder may return a reply, which is queued to the
// UI thread (as the web-socket client queues its messages) and dispatched there.
class FakeDerivFeed {
 public:
  using Responder = std::function<std::optional<std::string>(const nlohmann::json& request)>;

  explicit FakeDerivFeed(Responder responder = nullptr) : state_(std::make_shared<State>()) {
    state_->responder = std::move(responder);
  }

  // The send function to install on a DerivBroker; it keeps the feed's records alive. Every text
  // goes out, on whatever connection it names.
  std::function<bool(const BrokerSession&, const std::string&)> Sender() const {
    auto state = state_;
    return [state](const BrokerSession&, const std::string& text) {
      Responder responder;
      {
        std::lock_guard lock(state->mutex);
        state->sent.push_back(text);
        responder = state->responder;
      }
      std::optional<std::string> reply;
      if (responder) reply = responder(nlohmann::json::parse(text));
      if (reply) ui::Queue([text = *reply] { DispatchDerivReply(text); });
      return true;
    };
  }

  // Replaces the responder for the requests sent from now on.
  void SetResponder(Responder responder) {
    std::lock_guard lock(state_->mutex);
    state_->responder = std::move(responder);
  }

  std::vector<std::string> Sent() const {
    std::lock_guard lock(state_->mutex);
    return state_->sent;
  }
  std::size_t SentCount() const { return Sent().size(); }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::string> sent;
    Responder responder;
  };
  std::shared_ptr<State> state_;
};

// Replies are dispatched on the UI thread, so requests run elsewhere while this thread pumps.
template <class Fn>
auto RunOffUiThread(Fn fn) {
  auto done = std::async(std::launch::async, std::move(fn));
  PumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
            std::chrono::seconds(30));
  return done.get();
}

}  // namespace testsupport
