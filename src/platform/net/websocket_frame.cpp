// Encoding of masked client frames and reading of server frames into whole messages.
#include "net/websocket_frame.h"

#include <algorithm>
#include <cstring>

#include "net/crypto.h"

namespace net::websocket {
namespace {

// AcceptFor appends this to the client's key before taking the SHA-1 hash and Base64-encoding it.
constexpr std::string_view kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// A payload grows with what arrives, so a length claimed in a header reserves no memory.
constexpr uint64_t kReadChunk = 1 << 20;

// Xors data in place. Applying it twice restores the bytes. The 4-byte key is repeated into 8
// bytes so whole 64-bit words can be xored. Each word starts at a multiple of 8, so byte i still
// meets mask[i % 4]. memcpy avoids unaligned loads, and the tail loop handles the last size % 8
// bytes.
void Mask(char* data, size_t size, const MaskKey& mask) {
  uint8_t key8[8];
  for (int i = 0; i < 8; ++i) key8[i] = mask[i % 4];
  uint64_t key64;
  std::memcpy(&key64, key8, 8);
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, data + i, 8);
    word ^= key64;
    std::memcpy(data + i, &word, 8);
  }
  for (; i < size; ++i) data[i] = static_cast<char>(data[i] ^ mask[i % 4]);
}

}  // namespace

std::string EncodeClientFrame(uint8_t opcode, std::string_view payload, const MaskKey& mask) {
  const uint64_t n = payload.size();
  std::string frame;
  // The longest header is 14 bytes: 2 fixed bytes, 8 extended-length bytes and the 4-byte key.
  frame.reserve(14 + payload.size());
  frame.push_back(static_cast<char>(0x80 | opcode));
  if (n <= 125) {
    frame.push_back(static_cast<char>(0x80 | n));
  } else if (n <= 65535) {
    frame.push_back(static_cast<char>(0x80 | 126));
    frame.push_back(static_cast<char>(n >> 8));
    frame.push_back(static_cast<char>(n & 0xFF));
  } else {
    frame.push_back(static_cast<char>(0x80 | 127));
    for (int shift = 56; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((n >> shift) & 0xFF));
  }
  frame.append(reinterpret_cast<const char*>(mask.data()), mask.size());
  const size_t start = frame.size();
  frame.append(payload);
  // Only the payload is masked; the header and key bytes before start are left as written.
  Mask(frame.data() + start, payload.size(), mask);
  return frame;
}

std::string EncodeClientFrame(uint8_t opcode, std::string_view payload) {
  const std::string random = RandomBytes(4);
  MaskKey mask;
  // The key is the first four bytes of RandomBytes(4).
  std::memcpy(mask.data(), random.data(), mask.size());
  return EncodeClientFrame(opcode, payload, mask);
}

std::string NewKey() {
  return Base64(RandomBytes(16));
}

std::string AcceptFor(std::string_view key) {
  std::string text(key);
  text.append(kAcceptGuid);
  return Base64(Sha1(text));
}

// Only decodes the header and never reads the stream. The first byte must have FIN set. For
// example, 0x81 0x05 followed by five bytes gives head 2 and length 5, so it returns true from 7
// bytes on.
bool StartsWithWholeFinalFrame(std::string_view bytes) {
  if (bytes.size() < 2 || !(bytes[0] & 0x80)) return false;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[i]); };
  uint64_t length = byte(1) & 0x7F;
  size_t head = 2;
  if (length == 126) {
    head = 4;
    if (bytes.size() < head) return false;
    length = (uint64_t{byte(2)} << 8) | byte(3);
  } else if (length == 127) {
    head = 10;
    if (bytes.size() < head) return false;
    length = 0;
    for (size_t i = 2; i < head; ++i) length = (length << 8) | byte(i);
  }
  // A set mask bit means four key bytes sit between the length and the payload.
  if (byte(1) & 0x80) head += 4;
  // The size is compared with head first, so the subtraction cannot wrap even when length is a
  // huge 64-bit value.
  return bytes.size() >= head && bytes.size() - head >= length;
}

// Appends length bytes in steps of at most kReadChunk (1 MiB). The string grows only by the step
// being read, so a claimed 16 MiB on a stream that ends early allocates at most one step past what
// arrived. For example, 2.5 MiB is read as 1, 1 and 0.5 MiB.
bool MessageReader::ReadPayload(uint64_t length, std::string& payload, std::string& error) {
  size_t have = payload.size();
  while (length > 0) {
    const size_t step = static_cast<size_t>(std::min(length, kReadChunk));
    payload.resize(have + step);
    if (!in_.ReadExact(payload.data() + have, step)) {
      error = in_.ReadError();
      return false;
    }
    have += step;
    length -= step;
  }
  return true;
}

// Loops until something can be returned: a control frame, a one-frame message, or the final
// continuation. A first or middle fragment goes back for the next frame. fragmented_ and partial_
// outlast the call, so a control frame returned mid-message leaves the partly built message for
// the next call.
bool MessageReader::Next(Message& message, std::string& error) {
  for (;;) {
    uint8_t head[2];
    if (!in_.ReadExact(head, 2)) {
      error = in_.ReadError();
      return false;
    }
    const bool fin = (head[0] & 0x80) != 0;
    // The reserved bits stay in the opcode: no extension is negotiated, so they refuse the frame.
    const uint8_t opcode = head[0] & 0x7F;
    if (opcode >= 3 && opcode <= 7) {
      error = "reserved non-control frames";
      return false;
    }
    // Because reserved bits stay in the opcode, any value of 16 or more also lands here. For
    // example, 0x41 (a text frame with the first reserved bit) is refused.
    if (opcode > kPong) {
      error = "reserved control frames";
      return false;
    }
    if (head[1] & 0x80) {
      error = "masked frame from the server";
      return false;
    }
    uint64_t length = head[1] & 0x7F;
    if (length == 126) {
      uint8_t ext[2];
      if (!in_.ReadExact(ext, 2)) {
        error = in_.ReadError();
        return false;
      }
      length = (uint64_t{ext[0]} << 8) | ext[1];
    } else if (length == 127) {
      uint8_t ext[8];
      if (!in_.ReadExact(ext, 8)) {
        error = in_.ReadError();
        return false;
      }
      length = 0;
      for (uint8_t b : ext) length = (length << 8) | b;
      // RFC 6455 requires the top bit of a 64-bit length to be zero.
      if (length >> 63) {
        error = "frame length out of range";
        return false;
      }
    }
    // This is checked before any payload byte is read.
    if (length > kMaxMessageBytes) {
      error = "message longer than " + std::to_string(kMaxMessageBytes) + " bytes";
      return false;
    }

    const bool control = opcode >= 8;
    if (control) {
      if (!fin) {
        error = "fragmented control frame";
        return false;
      }
      if (length > 125) {
        error = "control frame longer than 125 bytes";
        return false;
      }
      // A close payload starts with a two-byte status code, so one byte is no close frame.
      if (opcode == kClose && length == 1) {
        error = "close frame with a one-byte payload";
        return false;
      }
      message.opcode = opcode;
      message.payload.clear();
      // partial_ is left untouched, so an interrupted fragmented message continues on the next
      // call.
      return ReadPayload(length, message.payload, error);
    }

    if (opcode == kContinuation) {
      if (!fragmented_) {
        error = "continuation frame without a message to continue";
        return false;
      }
      // partial_ never exceeds kMaxMessageBytes, so this subtraction cannot wrap. It caps the sum
      // of all fragments.
      if (length > kMaxMessageBytes - partial_.payload.size()) {
        error = "message longer than " + std::to_string(kMaxMessageBytes) + " bytes";
        return false;
      }
      if (!ReadPayload(length, partial_.payload, error)) return false;
      if (!fin) continue;
      fragmented_ = false;
      message = std::move(partial_);
      // partial_ is reset after the move so the next fragmented message starts from a known empty
      // state.
      partial_ = Message();
      return true;
    }

    // A new text or binary frame is refused while a fragmented message is still open.
    if (fragmented_) {
      error = "new message inside a fragmented message";
      return false;
    }
    if (fin) {
      message.opcode = opcode;
      message.payload.clear();
      return ReadPayload(length, message.payload, error);
    }
    // For a first fragment, its opcode is kept and the loop reads on until the final continuation.
    fragmented_ = true;
    partial_.opcode = opcode;
    partial_.payload.clear();
    if (!ReadPayload(length, partial_.payload, error)) return false;
  }
}

}  // namespace net::websocket
