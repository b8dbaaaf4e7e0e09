// Requests that wait for a broker's reply, ended all at once when no reply can come any more.
#pragma once

#include <cstdint>
#include <memory>

#include "core/result.h"

// The texts a request ended this way carries as its error.
inline constexpr const char* kRequestEndedAtExit = "Request ended: the terminal is closing";
inline constexpr const char* kRequestEndedAtClose = "Request ended: the broker connection closed";
inline constexpr const char* kRequestNotSent = "Request not sent: no connection to the broker";

class BrokerSession;

// Ends every request still waiting for a Deriv or Quotex reply (orders, proposals, histories)
// as a time-out would, without the wait: for exit, once the broker sessions are closed. A reply
// being written in right now is left to finish. An order ended so is marked Unanswered: the
// broker may have bought it, and its record stays for the next start's lookup.
void EndPendingBrokerRequests();

// The broker connection session ended: the requests that went on it end as at exit, since no
// reply can come on a closed connection, and the session that opens next does not wait behind
// them; requests of any other connection go on. An order ends as not answered, whether its wait
// still ran or it waited on for a late answer: the lookup of the next session finds what the
// broker made of it.
void EndPendingRequestsOf(const BrokerSession& session);

// Ends the request of that id still waiting for a Deriv reply as EndPendingBrokerRequests does,
// with why as its error: for a requester that goes away.
void EndPendingBrokerRequest(uint64_t id, const char* why);
// Ends that request, which found no connection of its broker to go on: nothing was sent, so an
// order ends as refused, not as unanswered. Only this request ends.
void EndUnsentRequest(uint64_t id, const std::shared_ptr<Result>& result);
