// Trampolines from the service module's callbacks and the order list's update to ServerCon.
#include "service/server_callbacks.h"

#include <string>

#include "core/logger.h"
#include "service/server_interface.h"

void OnOpenServerCallback() {
  ServerCon->OnOpen();
}

// The module hands over the service's UTF-8 text as it came; it is taken as it stands.
void OnMessageServerCallback(const char* data, bool) {
  ServerCon->OnMessage(data ? data : "");
}

void OnErrorServerCallback(const char* text) {
  GundraLog->WriteLine("Sarvelion", text ? text : "");
}

void OnCloseServerCallback(const char* text) {
  GundraLog->WriteLine("Sarvelion", text ? text : "");
  ServerCon->OnClose();
}

void UpdateOpenOrder1(uint64_t orderId, double openPrice, uint64_t endTime) {
  ServerCon->UpdateOpenOrder(std::to_string(orderId), openPrice, endTime);
}
