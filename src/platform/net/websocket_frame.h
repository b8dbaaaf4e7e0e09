// Web-socket (RFC 6455) framing shared by every client here: masked frame encoding, the opening
// key and its accept value, and the reader that turns a server's frames into messages.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/input_stream.h"

namespace net::websocket {

inline constexpr uint8_t kContinuation = 0;
inline constexpr uint8_t kText = 1;
inline constexpr uint8_t kBinary = 2;
inline constexpr uint8_t kClose = 8;
inline constexpr uint8_t kPing = 9;
inline constexpr uint8_t kPong = 10;

// The longest message a peer may send, one frame or a fragmented message put together. The
// largest broker reply (a Deriv candle history or "active_symbols" list) stays well under 2 MiB;
// a frame that claims more is refused before any of it is read, so no peer can make the reader
// allocate without bound.
inline constexpr uint64_t kMaxMessageBytes = 16 * 1024 * 1024;

using MaskKey = std::array<uint8_t, 4>;

// One client frame with FIN set: 0x80 | opcode, 0x80 | length code, the extended length in
// network byte order (2 bytes from 126, 8 bytes from 65 536), the mask key and the payload with
// byte i xor-ed with mask byte i mod 4.
std::string EncodeClientFrame(uint8_t opcode, std::string_view payload, const MaskKey& mask);
// The same with a fresh random mask key.
std::string EncodeClientFrame(uint8_t opcode, std::string_view payload);

// A new "Sec-WebSocket-Key": 16 random bytes in Base64.
std::string NewKey();
// The "Sec-WebSocket-Accept" value a server answers key with.
std::string AcceptFor(std::string_view key);

// Whether bytes start with a whole frame, head and payload, that has FIN set: MessageReader::Next
// then returns on these bytes alone, without a read that may wait.
bool StartsWithWholeFinalFrame(std::string_view bytes);

struct Message {
  uint8_t opcode = 0;  // kText, kBinary, or a control opcode
  std::string payload;
};

// Reads a server's frames. A message sent in fragments comes back whole; control frames that
// arrive between its fragments come back on their own, in arrival order.
class MessageReader {
 public:
  explicit MessageReader(InputStream& in) : in_(in) {}

  // The next message or control frame. False, with the reason in error, when the stream ended or
  // failed, or the server broke the framing: a reserved opcode (3 to 7, 11 to 15, or a reserved
  // bit set), a masked frame, a control frame that is fragmented or longer than 125 bytes, a close
  // frame with a one-byte payload, a continuation without its first fragment, or a message longer
  // than kMaxMessageBytes.
  bool Next(Message& message, std::string& error);

 private:
  bool ReadPayload(uint64_t length, std::string& payload, std::string& error);

  InputStream& in_;
  bool fragmented_ = false;  // a message without FIN is being put together
  Message partial_;
};

}  // namespace net::websocket
