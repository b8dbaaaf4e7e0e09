// Types of the web-socket client: event kinds, operation codes and the listener signatures.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

class TNetSocketClient;

enum class TEventType { OPEN, MESSAGE1, ERROR1, CLOSE, UPGRADE, HEART_BEAT_TIMER };

enum class TOperationCode { CONTINUE, TEXT_FRAME, BINARY_FRAME, CONNECTION_CLOSE, PING, PONG };

struct TOperationCodeHelper {
  // The wire opcode: 0, 1, 2, 8, 9 and 10 in declaration order; 0 for any other value.
  static uint8_t ToByte(TOperationCode code);
};

// Open and text-message listener: one UTF-8 text.
using TEventListener = std::function<void(const std::string&)>;
// Binary-message listener: the payload's bytes.
using TEventListenerBinary = std::function<void(const std::vector<uint8_t>&)>;
// Error listener: the failure and whether the connection is to be closed (preset to true).
using TEventListenerError = std::function<void(const std::exception&, bool&)>;
// Close, upgrade and heart-beat listeners: the client.
using TNotifyEvent = std::function<void(TNetSocketClient*)>;
