// Requests that wait for a broker's reply, ended all at once when no reply can come any more.
#pragma once

#include <cstdint>

// The text a request ended this way carries as its error.
inline constexpr const char* kRequestEndedAtExit = "Request ended: the terminal is closing";

// Ends every request still waiting for a Deriv or Quotex reply (orders, proposals, histories)
// as a time-out would, without the wait: for exit, once the broker sessions are closed. A reply
// being written in right now is left to finish.
void EndPendingBrokerRequests();

// Ends the request of that id still waiting for a Deriv reply as EndPendingBrokerRequests does,
// with why as its error: for a requester that goes away.
void EndPendingBrokerRequest(uint64_t id, const char* why);
