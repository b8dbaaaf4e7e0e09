// The broker shown down: one path for a dropped Deriv feed, a dropped Quotex socket and a close;
// and the one path of a price to the price label.
#include "brokers/broker_down.h"

#include <atomic>
#include <cstdint>

#include "brokers/feed_controls.h"
#include "core/static.h"

namespace {

// Counts the times the session was shown down; a price whose hand-over sees it move is stale.
std::atomic<uint64_t> g_downs{0};

}  // namespace

void ShowBrokerDown() {
  ++g_downs;
  myclass->BrokerConnected = false;
  SetLabelText(myclass->ConnectionLabel, "Disconnected");
  SetLabelText(myclass->PriceLabel, "");
}

void ShowBrokerPrice(std::string text) {
  // Counted before the session is read: a drop between the two is seen by the count.
  const uint64_t downs = g_downs;
  ui::TextLabel* label = myclass->PriceLabel;
  if (!label || !myclass->BrokerConnected) return;
  ui::Synchronize([label, downs, text = std::move(text)] {
    // Closes, switches and Logout clear the flag without a count; a session shown down counts.
    if (g_downs == downs && myclass->BrokerConnected) label->SetText(text);
  });
}
