// Wire values of the web-socket client's operation codes.
#include "brokers/net_socket_client_types.h"

uint8_t TOperationCodeHelper::ToByte(TOperationCode code) {
  switch (code) {
    case TOperationCode::CONTINUE:
      return 0;
    case TOperationCode::TEXT_FRAME:
      return 1;
    case TOperationCode::BINARY_FRAME:
      return 2;
    case TOperationCode::CONNECTION_CLOSE:
      // The jump from 2 to 8 follows the web-socket frame opcodes, where control frames start at
      // 8.
      return 8;
    case TOperationCode::PING:
      return 9;
    case TOperationCode::PONG:
      return 10;
  }
  // Reached only for a value cast from outside the enumerators; it yields CONTINUE's byte.
  return 0;
}
