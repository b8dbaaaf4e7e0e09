// Checking a Deriv API token for the add-account window on a connection of its own.
#include "brokers/deriv_account_check.h"

#include <exception>
#include <memory>
#include <mutex>

#include "brokers/deriv_broker.h"
#include "brokers/deriv_feed_replies.h"
#include "brokers/net_socket_client.h"
#include "concurrency/event.h"
#include "core/json_read.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr uint64_t kCheckRequestId = 1;

// Filled by the connection's listeners on the UI thread, read by the checking thread.
struct CheckState {
  std::mutex guard;
  std::optional<std::string> reply;
  std::string failure;
  concurrency::Event done;

  void Finish(std::optional<std::string> text, std::string why) {
    {
      std::lock_guard lock(guard);
      if (done.IsSet()) return;
      reply = std::move(text);
      failure = std::move(why);
    }
    done.Set();
  }
};

constexpr const char* kNoConnection = "Deriv could not be reached. Check your internet connection";

}  // namespace

DerivAccountCheck CheckDerivToken(const std::string& url, const std::string& token) {
  DerivAccountCheck check;
  // Shared with the listeners, so the state outlives this call if the client fires an event after
  // the function returns.
  auto state = std::make_shared<CheckState>();
  std::unique_ptr<TNetSocketClient> client;
  try {
    client.reset(TNetSocketClient::New(url));
    client->AddEventListener(TEventType::MESSAGE1, TEventListener([state](const std::string& text) {
                               // Parsing with exceptions off turns bad text into a discarded value
                               // instead of throwing on the UI thread.
                               const Json message = Json::parse(text, nullptr, false);
                               if (jsonread::ReadUInt64(message, "req_id") != kCheckRequestId) return;
                               state->Finish(text, "");
                             }));
    client->AddEventListener(TEventType::ERROR1, TEventListenerError([state](const std::exception&, bool&) {
                               state->Finish(std::nullopt, kNoConnection);
                             }));
    // A close before any reply ends the wait at once with the connection failure instead of
    // waiting out the whole reply time-out.
    client->AddEventListener(TEventType::CLOSE, TNotifyEvent([state](TNetSocketClient*) {
                               state->Finish(std::nullopt, kNoConnection);
                             }));
    client->Connect();
    if (!client->Connected()) {
      check.Failure = kNoConnection;
      return check;
    }
    Json request;
    request["authorize"] = token;
    request["req_id"] = kCheckRequestId;
    client->Send(request.dump());
  } catch (const std::exception&) {
    check.Failure = kNoConnection;
    return check;
  }
  // False when the time-out ran out before any listener called Finish.
  const bool answered = state->done.WaitFor(DerivCon->ReplyTimeout.load());
  // A close event this disconnect may raise comes after done is set, so Finish leaves the outcome
  // unchanged.
  client->Disconnect();
  // Held while the outcome is read, so that a late Finish cannot write reply or failure at the
  // same time.
  std::lock_guard lock(state->guard);
  if (!answered) {
    check.Failure = "Deriv did not answer. Check your internet connection";
    return check;
  }
  // The wait was ended by an error or close, and failure already holds its text.
  if (!state->reply) {
    check.Failure = state->failure;
    return check;
  }
  const Json reply = Json::parse(*state->reply, nullptr, false);
  if (const Json* authorize = jsonread::Member(reply, "authorize"); authorize && authorize->is_object()) {
    check.Authorize = *authorize;
  } else if (const auto error = ErrorMessage(nlohmann::json::parse(*state->reply, nullptr, false))) {
    check.Failure = "Deriv refused the token: " + *error;
  } else {
    check.Failure = "Deriv gave no account for the token";
  }
  return check;
}
