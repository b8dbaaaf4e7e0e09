// Tests of the web-socket frame codec: client frame encoding and the server frame reader's rules.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/websocket_frame.h"

namespace {

using net::websocket::kMaxMessageBytes;
using net::websocket::Message;
using net::websocket::MessageReader;

// Each case sits at a length-form boundary. 0 and 125 fit the 7-bit length, 126 and 65535 take the
// 0x7E marker plus a 2-byte big-endian length, and 65536 takes 0x7F plus 8 bytes. In every case
// the second byte has its top bit set because the frame carries a mask key: 125 gives 0x80|0x7D =
// 0xFD.
TEST(WebSocketFrame, EncodesLengthsMaskAndPayload) {
  const net::websocket::MaskKey mask{0x12, 0x34, 0x56, 0x78};
  struct Case {
    size_t length;
    std::string head;  // the bytes before the mask key
  };
  // Heads that hold zero bytes are built with an explicit size, because a plain literal would end
  // at the first "\x00".
  for (const Case& c : {Case{0, "\x81\x80"}, Case{125, "\x81\xFD"},
                        Case{126, std::string("\x81\xFE\x00\x7E", 4)}, Case{65535, "\x81\xFE\xFF\xFF"},
                        Case{65536, std::string("\x81\xFF\x00\x00\x00\x00\x00\x01\x00\x00", 10)}}) {
    SCOPED_TRACE(c.length);
    std::string payload(c.length, '\0');
    // The bytes follow i*7 truncated to a char, so neighbours differ and a key byte used at the
    // wrong position shows up. Byte 40, for example, is 280, which stores as 0x18.
    for (size_t i = 0; i < c.length; ++i) payload[i] = static_cast<char>(i * 7);
    const std::string frame = net::websocket::EncodeClientFrame(net::websocket::kText, payload, mask);
    // A frame is the head, then the 4-byte key, then the masked payload. For 126 bytes that is 4 +
    // 4 + 126 = 134.
    ASSERT_EQ(frame.size(), c.head.size() + 4 + c.length);
    EXPECT_EQ(frame.substr(0, c.head.size()), c.head);
    EXPECT_EQ(frame.substr(c.head.size(), 4), "\x12\x34\x56\x78");
    for (size_t i = 0; i < c.length; ++i) {
      // XOR with key byte i % 4 must give back the payload; byte 5, for example, is unmasked with
      // mask[1] = 0x34.
      ASSERT_EQ(static_cast<uint8_t>(frame[c.head.size() + 4 + i] ^ mask[i % 4]),
                static_cast<uint8_t>(payload[i]))
          << "byte " << i;
    }
  }
  // The first byte of a pong is the FIN bit 0x80 plus opcode 0xA.
  EXPECT_EQ(static_cast<uint8_t>(net::websocket::EncodeClientFrame(net::websocket::kPong, "", mask)[0]),
            0x8A);
}

// A server's byte stream that ends (or fails) after the bytes it was given.
class StreamDouble : public net::InputStream {
 public:
  explicit StreamDouble(std::string bytes) : bytes_(std::move(bytes)) {}
  // Either copies all size bytes or none. A short read jumps to the end and returns false, so
  // every later read fails as well and the reader reports ReadError's text.
  bool ReadExact(void* data, size_t size) override {
    // at_ never passes bytes_.size(), so this subtraction cannot wrap.
    if (bytes_.size() - at_ < size) {
      at_ = bytes_.size();
      return false;
    }
    std::memcpy(data, bytes_.data() + at_, size);
    at_ += size;
    return true;
  }
  // The reader's error after a clean end of input must equal this text, which is what the tests
  // compare against.
  const std::string& ReadError() const override { return error_; }
  // Lets a test check how far the reader read before it stopped.
  size_t Consumed() const { return at_; }

 private:
  std::string bytes_;
  size_t at_ = 0;
  std::string error_ = "stream ended";
};

// Builds an unmasked server frame: the first byte is taken as given (FIN, reserved bits, opcode),
// then the shortest length form. A 300-byte payload, for example, gets 0x7E 0x01 0x2C.
std::string ServerFrame(uint8_t first, const std::string& payload) {
  std::string frame(1, static_cast<char>(first));
  if (payload.size() < 126) {
    frame.push_back(static_cast<char>(payload.size()));
  } else if (payload.size() < 65536) {
    frame +=
        std::string{'\x7E', static_cast<char>(payload.size() >> 8), static_cast<char>(payload.size() & 0xFF)};
  } else {
    frame.push_back('\x7F');
    // The 8-byte length is written big-endian, most significant byte first.
    for (int shift = 56; shift >= 0; shift -= 8)
      frame.push_back(static_cast<char>((payload.size() >> shift) & 0xFF));
  }
  return frame + payload;
}

// Collects messages until Next fails; error is left holding the failure text, which is "stream
// ended" for well-formed input.
std::vector<Message> ReadAll(const std::string& bytes, std::string& error) {
  StreamDouble stream(bytes);
  MessageReader reader(stream);
  std::vector<Message> messages;
  Message m;
  while (reader.Next(m, error)) messages.push_back(m);
  return messages;
}

// Bytes 0x01, 0x00 and 0x80 are a non-final text frame, a continuation and a final continuation.
// The ping that arrives between fragments is delivered at once, ahead of the reassembled "Hello
// world". The 70000-byte frame exercises the 8-byte length on reading.
TEST(WebSocketFrame, ReaderReassemblesFragmentsAndPassesControlFramesBetween) {
  const std::string big(70000, 'z');
  const std::string bytes = ServerFrame(0x81, "one") + ServerFrame(0x01, "Hel") + ServerFrame(0x89, "p") +
                            ServerFrame(0x00, "lo ") + ServerFrame(0x80, "world") + ServerFrame(0x82, "") +
                            ServerFrame(0x82, big) + ServerFrame(0x88, "\x03\xE8");
  std::string error;
  auto messages = ReadAll(bytes, error);
  // The close frame comes out as a message too; only the end of the bytes after it stops the loop.
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(messages[0].opcode, net::websocket::kText);
  EXPECT_EQ(messages[0].payload, "one");
  EXPECT_EQ(messages[1].opcode, net::websocket::kPing);
  EXPECT_EQ(messages[1].payload, "p");
  EXPECT_EQ(messages[2].opcode, net::websocket::kText);
  EXPECT_EQ(messages[2].payload, "Hello world");
  EXPECT_EQ(messages[3].opcode, net::websocket::kBinary);
  EXPECT_EQ(messages[3].payload, "");
  EXPECT_EQ(messages[4].payload, big);
  EXPECT_EQ(messages[5].opcode, net::websocket::kClose);
  EXPECT_EQ(error, "stream ended");
}

// Every case must yield no message at all, and its own error text.
TEST(WebSocketFrame, ReaderRefusesWhatAServerMustNotSend) {
  struct Case {
    std::string bytes, error;
  };
  for (const Case& c : {
           Case{std::string("\x81\x83\x01\x02\x03\x04"
                            "abc"),
                "masked frame from the server"},
           Case{ServerFrame(0x89, std::string(126, 'p')), "control frame longer than 125 bytes"},
           Case{ServerFrame(0x09, "p"), "fragmented control frame"},
           Case{ServerFrame(0x83, "x"), "reserved non-control frames"},
           Case{ServerFrame(0x8B, "x"), "reserved control frames"},
           Case{ServerFrame(0x8B, ""), "reserved control frames"},
           Case{ServerFrame(0x8C, "x"), "reserved control frames"},
           Case{ServerFrame(0x8F, "x"), "reserved control frames"},
           Case{ServerFrame(0x88, "\x03"), "close frame with a one-byte payload"},
           Case{ServerFrame(0xC1, "x"), "reserved control frames"},
           Case{ServerFrame(0x80, "x"), "continuation frame without a message to continue"},
           Case{ServerFrame(0x01, "a") + ServerFrame(0x81, "b"), "new message inside a fragmented message"},
           Case{std::string("\x82\x7F\x80\x00\x00\x00\x00\x00\x00\x00", 10), "frame length out of range"},
           Case{ServerFrame(0x81, "complete").substr(0, 6), "stream ended"},
       }) {
    // Names the failing case by its expected error.
    SCOPED_TRACE(c.error);
    std::string error;
    EXPECT_TRUE(ReadAll(c.bytes, error).empty());
    EXPECT_EQ(error, c.error);
  }
}

// The control frames accepted here are: close with no payload, with only a status code, or with a
// status code and reason; a ping at the 125-byte maximum; and pongs with and without a payload.
TEST(WebSocketFrame, ReaderTakesTheControlFramesAServerMaySend) {
  struct Case {
    uint8_t first;
    std::string payload;
  };
  for (const Case& c : {Case{0x88, ""}, Case{0x88, "\x03\xE8"}, Case{0x88, "\x03\xE8going away"},
                        Case{0x89, std::string(125, 'p')}, Case{0x8A, ""}, Case{0x8A, "pong"}}) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.first} << " with " << c.payload.size() << " bytes");
    std::string error;
    auto messages = ReadAll(ServerFrame(c.first, c.payload), error);
    ASSERT_EQ(messages.size(), 1u);
    // The opcode is the low nibble of the first byte, so 0x88 & 0x0F gives 8, close.
    EXPECT_EQ(messages[0].opcode, c.first & 0x0F);
    EXPECT_EQ(messages[0].payload, c.payload);
    EXPECT_EQ(error, "stream ended");
  }
}

// A frame header with the 8-byte length form, whatever the length claims.
std::string LongHeader(uint8_t first, uint64_t length) {
  // Always uses the 0x7F form, even for a small length, so a test can claim any length without
  // supplying the payload.
  std::string head{static_cast<char>(first), '\x7F'};
  for (int shift = 56; shift >= 0; shift -= 8) head.push_back(static_cast<char>((length >> shift) & 0xFF));
  return head;
}

// True only when the bytes begin with a complete frame whose FIN bit is set. Trailing bytes do not
// matter, as small + "\x81" shows. A mask key and masked payload are counted, so the 0x83 case
// needs 4 + 3 bytes after its header. A length of all ones is false, and a complete non-final
// fragment is false as well.
TEST(WebSocketFrame, TellsWhetherBytesStartWithAWholeFinalFrame) {
  const std::string small = ServerFrame(0x81, "abc");
  const std::string medium = ServerFrame(0x82, std::string(300, 'm'));
  const std::string large = ServerFrame(0x82, std::string(70000, 'l'));
  struct Case {
    std::string bytes;
    bool whole;
  };
  for (const Case& c :
       {Case{"", false}, Case{"\x81", false}, Case{ServerFrame(0x81, ""), true}, Case{small, true},
        Case{small.substr(0, 4), false}, Case{small + "\x81", true}, Case{medium.substr(0, 3), false},
        Case{medium.substr(0, medium.size() - 1), false}, Case{medium, true}, Case{large.substr(0, 9), false},
        Case{large.substr(0, large.size() - 1), false}, Case{large, true},
        Case{std::string("\x81\x83\x01\x02\x03", 5), false},
        Case{std::string("\x81\x83\x01\x02\x03\x04xyz", 9), true},
        Case{LongHeader(0x82, ~uint64_t{0}) + "abc", false}, Case{ServerFrame(0x01, "first part"), false},
        Case{ServerFrame(0x80, "last part"), true}, Case{ServerFrame(0x89, "ping"), true}}) {
    SCOPED_TRACE(c.bytes.size());
    EXPECT_EQ(net::websocket::StartsWithWholeFinalFrame(c.bytes), c.whole);
  }
}

// Three ways past kMaxMessageBytes: a huge claim, one byte over, and fragments of 10 + (limit - 9)
// = limit + 1. Each must be refused from the header alone.
TEST(WebSocketFrame, ReaderRefusesAMessageAboveTheLimitBeforeReadingIt) {
  const std::string tooLong = "message longer than 16777216 bytes";
  const std::string start = ServerFrame(0x01, std::string(10, 'a'));
  struct Case {
    const char* name;
    std::string head;  // what the reader may take before it refuses
    std::string error;
  };
  for (const Case& c : {
           Case{"frame claiming 2^62 bytes", LongHeader(0x82, uint64_t{1} << 62), tooLong},
           Case{"frame one byte above the limit", LongHeader(0x81, kMaxMessageBytes + 1), tooLong},
           Case{"fragments adding up to one byte above the limit",
                start + LongHeader(0x80, kMaxMessageBytes - 9), tooLong},
       }) {
    SCOPED_TRACE(c.name);
    // The peer would go on streaming: what follows the refused header must stay unread.
    StreamDouble stream(c.head + std::string(4096, 'x'));
    MessageReader reader(stream);
    Message m;
    std::string error;
    EXPECT_FALSE(reader.Next(m, error));
    EXPECT_EQ(error, c.error);
    // Only the refused header may be taken: not one payload byte is read.
    EXPECT_EQ(stream.Consumed(), c.head.size());
  }
}

// The limit is inclusive: 1000 + (kMaxMessageBytes - 1000) bytes across two fragments is accepted.
TEST(WebSocketFrame, ReaderTakesAMessageOfExactlyTheLimit) {
  const std::string first(1000, 'a');
  const std::string rest(kMaxMessageBytes - first.size(), 'b');
  std::string error;
  auto messages = ReadAll(ServerFrame(0x02, first) + ServerFrame(0x80, rest), error);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].payload.size(), kMaxMessageBytes);
  EXPECT_EQ(error, "stream ended");
}

}  // namespace
