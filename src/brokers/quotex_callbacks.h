// The receiving side of the Quotex socket: the four callbacks the socket module calls, the hex
// decoding of its binary messages and the state that a text message arms for the next binary one.
#pragma once

#include <atomic>
#include <string>

// The next binary message is a closed-order list.
extern std::atomic<bool> orderclose;
// Binary messages may carry the balance; set once a text mentioned "balance/list".
extern std::atomic<bool> balanceupdate;
// The next instrument list reloads every chart.
extern std::atomic<bool> getchart;
// The Quotex account balance, shown by the order grid's footer.
extern std::atomic<double> balance;

// The socket module's callbacks. They run on the module's thread, one message at a time in
// arrival order, and never throw.
void OnOpenCallback();
// data is UTF-8 text; for a binary message, its bytes written as hexadecimal pairs each followed
// by one separator character.
void OnMessageCallback(const char* data, bool binary);
// A close or an error of the socket counts as the session going down, shown at once (status
// "Disconnected", no price) while the active broker is Quotex.
void OnErrorCallback(const char* text);
void OnCloseCallback(const char* text);

// The site did not answer this connection's authorization: its session is not accepted, the
// kept sign-in it came from is cleared and the sign-in waiting for the ready list is woken
// (nothing happens when no authorization waits).
void RefuseUnansweredAuthorization();

// The bytes of a binary message, up to the first zero byte; empty when the text is not pairs of
// hexadecimal digits at positions 0, 3, 6, ...
std::string HexToString(const std::string& hex);
