// Tests of src/platform/net: URLs, digests, the frame codec and the TCP/TLS client.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "net/crypto.h"
#include "net/tcp_client.h"
#include "net/url.h"
#include "net/websocket_frame.h"
#include "peers/node_peer.h"

namespace {

using net::websocket::Message;
using net::websocket::MessageReader;

TEST(Url, SplitsTheEndpointsTheTerminalUses) {
  struct Case {
    std::string text, scheme, host;
    std::optional<uint16_t> port;
    std::string path, query, fragment;
  };
  for (const Case& c : {
           Case{"wss://ws.derivws.com/websockets/v3?app_id=1089",
                "wss",
                "ws.derivws.com",
                {},
                "/websockets/v3",
                "app_id=1089",
                ""},
           Case{"ws://127.0.0.1:8080", "ws", "127.0.0.1", 8080, "", "", ""},
           Case{"wss://h/socket.io/?EIO=3&transport=websocket",
                "wss",
                "h",
                {},
                "/socket.io/",
                "EIO=3&transport=websocket",
                ""},
           Case{"ws://[::1]:9000/a?b=c#frag", "ws", "::1", 9000, "/a", "b=c", "frag"},
           Case{"https://host?only=query", "https", "host", {}, "", "only=query", ""},
       }) {
    SCOPED_TRACE(c.text);
    auto url = net::ParseUrl(c.text);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->path, c.path);
    EXPECT_EQ(url->query, c.query);
    EXPECT_EQ(url->fragment, c.fragment);
  }
}

TEST(Url, RefusesTextsThatAreNoAbsoluteUrl) {
  for (const char* text : {"", "host/path", "://host", "ws://", "ws://:80", "ws://host:0", "ws://host:65536",
                           "ws://host:8a", "ws://user@host/", "ws://[::1/x", "1ws://host"}) {
    EXPECT_FALSE(net::ParseUrl(text)) << text;
  }
}

TEST(Crypto, DigestAndBase64MatchTheirStandards) {
  EXPECT_EQ(net::Base64(""), "");
  EXPECT_EQ(net::Base64("f"), "Zg==");
  EXPECT_EQ(net::Base64("fo"), "Zm8=");
  EXPECT_EQ(net::Base64("foo"), "Zm9v");
  EXPECT_EQ(net::Base64(net::Sha1("abc")), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  // The worked example of the web-socket standard.
  EXPECT_EQ(net::websocket::AcceptFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  EXPECT_EQ(net::websocket::NewKey().size(), 24u);
  EXPECT_NE(net::websocket::NewKey(), net::websocket::NewKey());
}

TEST(WebSocketFrame, EncodesLengthsMaskAndPayload) {
  const net::websocket::MaskKey mask{0x12, 0x34, 0x56, 0x78};
  struct Case {
    size_t length;
    std::string head;  // the bytes before the mask key
  };
  for (const Case& c : {Case{0, "\x81\x80"}, Case{125, "\x81\xFD"},
                        Case{126, std::string("\x81\xFE\x00\x7E", 4)}, Case{65535, "\x81\xFE\xFF\xFF"},
                        Case{65536, std::string("\x81\xFF\x00\x00\x00\x00\x00\x01\x00\x00", 10)}}) {
    SCOPED_TRACE(c.length);
    std::string payload(c.length, '\0');
    for (size_t i = 0; i < c.length; ++i) payload[i] = static_cast<char>(i * 7);
    const std::string frame = net::websocket::EncodeClientFrame(net::websocket::kText, payload, mask);
    ASSERT_EQ(frame.size(), c.head.size() + 4 + c.length);
    EXPECT_EQ(frame.substr(0, c.head.size()), c.head);
    EXPECT_EQ(frame.substr(c.head.size(), 4), "\x12\x34\x56\x78");
    for (size_t i = 0; i < c.length; ++i) {
      ASSERT_EQ(static_cast<uint8_t>(frame[c.head.size() + 4 + i] ^ mask[i % 4]),
                static_cast<uint8_t>(payload[i]))
          << "byte " << i;
    }
  }
  EXPECT_EQ(static_cast<uint8_t>(net::websocket::EncodeClientFrame(net::websocket::kPong, "", mask)[0]),
            0x8A);
}

// A server's byte stream that ends (or fails) after the bytes it was given.
class StreamDouble : public net::InputStream {
 public:
  explicit StreamDouble(std::string bytes) : bytes_(std::move(bytes)) {}
  bool ReadExact(void* data, size_t size) override {
    if (bytes_.size() - at_ < size) {
      at_ = bytes_.size();
      return false;
    }
    std::memcpy(data, bytes_.data() + at_, size);
    at_ += size;
    return true;
  }
  const std::string& ReadError() const override { return error_; }

 private:
  std::string bytes_;
  size_t at_ = 0;
  std::string error_ = "stream ended";
};

std::string ServerFrame(uint8_t first, const std::string& payload) {
  std::string frame(1, static_cast<char>(first));
  if (payload.size() < 126) {
    frame.push_back(static_cast<char>(payload.size()));
  } else if (payload.size() < 65536) {
    frame +=
        std::string{'\x7E', static_cast<char>(payload.size() >> 8), static_cast<char>(payload.size() & 0xFF)};
  } else {
    frame.push_back('\x7F');
    for (int shift = 56; shift >= 0; shift -= 8)
      frame.push_back(static_cast<char>((payload.size() >> shift) & 0xFF));
  }
  return frame + payload;
}

std::vector<Message> ReadAll(const std::string& bytes, std::string& error) {
  StreamDouble stream(bytes);
  MessageReader reader(stream);
  std::vector<Message> messages;
  Message m;
  while (reader.Next(m, error)) messages.push_back(m);
  return messages;
}

TEST(WebSocketFrame, ReaderReassemblesFragmentsAndPassesControlFramesBetween) {
  const std::string big(70000, 'z');
  const std::string bytes = ServerFrame(0x81, "one") + ServerFrame(0x01, "Hel") + ServerFrame(0x89, "p") +
                            ServerFrame(0x00, "lo ") + ServerFrame(0x80, "world") + ServerFrame(0x82, "") +
                            ServerFrame(0x82, big) + ServerFrame(0x88, "\x03\xE8");
  std::string error;
  auto messages = ReadAll(bytes, error);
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
           Case{ServerFrame(0x8C, "x"), "reserved control frames"},
           Case{ServerFrame(0xC1, "x"), "reserved control frames"},
           Case{ServerFrame(0x80, "x"), "continuation frame without a message to continue"},
           Case{ServerFrame(0x01, "a") + ServerFrame(0x81, "b"), "new message inside a fragmented message"},
           Case{std::string("\x82\x7F\x80\x00\x00\x00\x00\x00\x00\x00", 10), "frame length out of range"},
           Case{ServerFrame(0x81, "complete").substr(0, 6), "stream ended"},
       }) {
    std::string error;
    EXPECT_TRUE(ReadAll(c.bytes, error).empty());
    EXPECT_EQ(error, c.error);
  }
}

// Connects to the peer's plain or TLS web-socket server (only TCP and TLS, no handshake).
void ConnectToPeer(net::TcpClient& client, bool tls) {
  // Both kinds of each test run in one process, so the TLS peer serves both from the start.
  auto& peer = peers::NodePeer::Instance(peers::NodePeer::Servers::WithTls);
  auto error = client.Connect(tls ? "localhost" : "127.0.0.1",
                              static_cast<uint16_t>(peer.Port(tls ? "wss" : "ws")), tls);
  ASSERT_FALSE(error) << *error;
}

TEST(TcpClient, VerifiesTheServerCertificateAndName) {
  auto& peer = peers::NodePeer::Instance(peers::NodePeer::Servers::WithTls);
  struct Case {
    std::string server, host, error;  // error: empty for success, else a part of the failure text
  };
  for (const Case& c : {Case{"wss", "localhost", ""}, Case{"wss", "127.0.0.1", ""},
                        Case{"untrusted", "localhost", "certificate verify failed"},
                        Case{"wrongname", "localhost", "certificate verify failed"}}) {
    SCOPED_TRACE(c.server + " " + c.host);
    net::TcpClient client;
    auto error = client.Connect(c.host, static_cast<uint16_t>(peer.Port(c.server)), true);
    if (c.error.empty()) {
      EXPECT_FALSE(error) << *error;
      EXPECT_TRUE(client.IsOpen());
    } else {
      ASSERT_TRUE(error);
      EXPECT_NE(error->find(c.error), std::string::npos) << *error;
      EXPECT_FALSE(client.IsOpen());
    }
  }
}

TEST(TcpClient, ReportsARefusedConnection) {
  net::TcpClient client;
  auto error = client.Connect("127.0.0.1", 1, false);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("refused"), std::string::npos) << *error;
}

TEST(TcpClient, ShutdownWakesABlockedReadAndTimeOutsEndAWait) {
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls);
    net::TcpClient client;
    ASSERT_NO_FATAL_FAILURE(ConnectToPeer(client, tls));
    client.SetReadTimeout(std::chrono::milliseconds(50));
    uint8_t byte;
    EXPECT_FALSE(client.ReadByte(byte));
    EXPECT_EQ(client.ReadError(), "Read timed out");
    EXPECT_TRUE(client.IsOpen());

    client.SetReadTimeout(std::chrono::milliseconds(0));
    std::atomic<bool> returned{false};
    std::thread reader([&] {
      client.ReadByte(byte);
      returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned);
    client.Shutdown();
    reader.join();
    EXPECT_FALSE(client.IsOpen());
    EXPECT_FALSE(client.Write("late"));
  }
}

TEST(TcpClient, ReadsByteByByteAndInBulkFromOneStream) {
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls);
    net::TcpClient client;
    ASSERT_NO_FATAL_FAILURE(ConnectToPeer(client, tls));
    // The server answers a plain request with 100 000 bytes and closes.
    ASSERT_TRUE(client.Write("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    std::string head;
    uint8_t byte;
    while (head.find("\r\n\r\n") == std::string::npos && client.ReadByte(byte))
      head.push_back(static_cast<char>(byte));
    EXPECT_EQ(head.rfind("HTTP/1.1 200", 0), 0u) << head;
    char rest[4096];
    size_t total = 0;
    while (size_t n = client.ReadSome(rest, sizeof rest)) total += n;
    EXPECT_EQ(total, 100000u);
    EXPECT_EQ(client.ReadError(), "Connection closed by the peer");
    EXPECT_FALSE(client.IsOpen());
  }
}

}  // namespace
