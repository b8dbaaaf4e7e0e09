// The service socket module's callbacks and the open-order list's update callback, which the
// main window hands to the module and to OrderViewModel at start-up; each forwards to ServerCon.
#pragma once

#include <cstdint>

void OnOpenServerCallback();
// data is the message text; binary is not looked at.
void OnMessageServerCallback(const char* data, bool binary);
void OnErrorServerCallback(const char* text);
void OnCloseServerCallback(const char* text);
// Reports the open price and end time that a contract lookup found.
void UpdateOpenOrder1(uint64_t orderId, double openPrice, uint64_t endTime);
