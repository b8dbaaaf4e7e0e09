// What the terminal shows when the active broker's session goes down, whichever broker it is.
#pragma once

// The session is down: the order buttons send nothing, the status bar reads "Disconnected" and
// no price of it stays on the price label until a new session's prices come.
void ShowBrokerDown();
