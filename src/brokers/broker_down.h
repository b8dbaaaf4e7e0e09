// What the terminal shows when the active broker's session goes down, whichever broker it is, and
// the price label that only a live session writes.
#pragma once

#include <string>

// The session is down: the order buttons send nothing, the status bar reads "Disconnected" and
// no price of it stays on the price label until a new session's prices come.
void ShowBrokerDown();

// Shows text on the price label, unless the session is down: also when it went down after this
// call and before the label's hand-over ran on the UI thread, so that a price read before a drop
// never shows after it.
void ShowBrokerPrice(std::string text);
