// The broker shown down: one path for a dropped Deriv feed, a dropped Quotex socket and a close.
#include "brokers/broker_down.h"

#include "brokers/feed_controls.h"
#include "core/static.h"

void ShowBrokerDown() {
  myclass->BrokerConnected = false;
  SetLabelText(myclass->ConnectionLabel, "Disconnected");
  SetLabelText(myclass->PriceLabel, "");
}
