// The Deriv feed's branch for the live ticks of a "Tick" chart.
#pragma once

#include <nlohmann/json.hpp>

// "tick": the price label of the active chart, the "Tick" charts of the symbol (each tick one
// bar with all four prices the quote) and the open orders of the symbol. UI thread. Returns
// false, having changed nothing, for a message that lacks what it reads.
bool TickMessage(const nlohmann::json& message);
