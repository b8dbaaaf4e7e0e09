// The Deriv feed's branches for live bars, candle history, price proposals, the authorization,
// contract lookups and refused requests.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

// Stands beside a dispatch branch that writes a claimed request. When the branch raises half-way,
// the claim is let go and the request completed, so its requester ends at once instead of
// waiting on a claim nobody releases.
class ClaimedReply {
 public:
  explicit ClaimedReply(Result& result) : result_(result), raising_(std::uncaught_exceptions()) {}
  ~ClaimedReply() {
    if (std::uncaught_exceptions() <= raising_) return;
    ReleaseResult(result_);
    result_.Completed.Set();
  }
  ClaimedReply(const ClaimedReply&) = delete;
  ClaimedReply& operator=(const ClaimedReply&) = delete;

 private:
  Result& result_;
  int raising_;
};

// The broker's "error"."message" of a refused request; nothing when the message carries none.
std::optional<std::string> ErrorMessage(const nlohmann::json& message);

// The branches run on the UI thread, with the pending request where the reply has one. Each
// returns false, having changed nothing, for a message that lacks what it reads.

// "ohlc": the price label of the active chart, the charts of the symbol and bar length, and the
// open orders of the symbol.
bool OhlcMessage(const nlohmann::json& message);
// "candles": the reply text becomes the request's Payload; Success stays false.
bool CandlesReply(const std::string& text, Result& result);
// "proposal": the payout label of the Rise (CALL) or Fall (PUT) side, or the broker's error.
bool ProposalReply(const nlohmann::json& message, const std::string& text, Result& result);
// "authorize": the balance, "Connected", and the service's order synchronisation on the pool.
bool AuthorizeReply(const nlohmann::json& message, const std::string& text, Result& result);
// "proposal_open_contract": the reply text becomes the request's Message.
bool ProposalOpenContractReply(const std::string& text, Result& result);
// Any reply that carries an "error": completes the request at once with the broker's message.
bool ErrorReply(const nlohmann::json& message, Result& result);
