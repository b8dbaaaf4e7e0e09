// Tests of src/platform/net: URLs, digests and the TCP/TLS client.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <thread>
#include <vector>

#include "net/crypto.h"
#include "net/tcp_client.h"
#include "net/url.h"
#include "net/websocket_frame.h"
#include "peers/node_peer.h"

namespace {

// Each case checks all six parts of one parsed URL. A missing port stays empty and is not filled
// in from the scheme, as the wss cases show. A bracketed IPv6 host comes back without its
// brackets, and a query may follow the host directly with no path.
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
    // SCOPED_TRACE tags every failure in this loop with the URL text, so a failing case can be
    // told apart from the others.
    SCOPED_TRACE(c.text);
    auto url = net::ParseUrl(c.text);
    // ASSERT ends the test at the first URL that does not parse, because each check below
    // dereferences url.
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->path, c.path);
    EXPECT_EQ(url->query, c.query);
    EXPECT_EQ(url->fragment, c.fragment);
  }
}

// Each text lacks something an absolute URL needs here: a scheme that starts with a letter, a
// host, a port of digits only in 1..65535, or a closed IPv6 bracket. User information before the
// host is refused as well.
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
  // Sha1 gives raw digest bytes, so they are Base64-encoded before being compared with the known
  // digest of "abc".
  EXPECT_EQ(net::Base64(net::Sha1("abc")), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  // The worked example of the web-socket standard.
  EXPECT_EQ(net::websocket::AcceptFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  // 24 characters is the Base64 length of 16 bytes (ceil(16/3) × 4). Two calls must differ, so the
  // key is not a fixed value.
  EXPECT_EQ(net::websocket::NewKey().size(), 24u);
  EXPECT_NE(net::websocket::NewKey(), net::websocket::NewKey());
}

// Connects to the peer's plain or TLS web-socket server (only TCP and TLS, no handshake).
void ConnectToPeer(net::TcpClient& client, bool tls) {
  // Both kinds of each test run in one process, so the TLS peer serves both from the start.
  auto& peer = peers::NodePeer::Instance(peers::NodePeer::Servers::WithTls);
  auto error = client.Connect(tls ? "localhost" : "127.0.0.1",
                              static_cast<uint16_t>(peer.Port(tls ? "wss" : "ws")), tls);
  // An ASSERT inside a void helper returns only from the helper, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  ASSERT_FALSE(error) << *error;
}

// "wss" must verify both by name and by loopback address, while the "untrusted" and "wrongname"
// servers must fail verification. A failed TLS connect must leave the client closed, not half
// open.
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
  // Nothing is expected to listen on port 1 of the loopback, so the error must name a refusal.
  auto error = client.Connect("127.0.0.1", 1, false);
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("refused"), std::string::npos) << *error;
}

// This runs once plain and once over TLS. A 50 ms timeout ends a read that gets no data, and the
// connection stays open. With no timeout, a read blocks until Shutdown from another thread wakes
// it; the client is then closed and writes fail.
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

    // A zero timeout lets the read block without limit, which is why it has not returned after the
    // 50 ms sleep.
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

// A TCP server on the loopback that takes connections into its backlog and never answers.
class SilentServer {
 public:
  // sin_port is zero from the value-initialisation, so bind takes a free port and getsockname
  // reads it back. If any step fails, port_ stays 0, which the test checks before use.
  SilentServer() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The listen backlog lets client connects finish at the TCP level even though nothing has
    // called accept.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 4) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  uint16_t Port() const { return port_; }
  // Waits for the next connection and keeps it open without a word.
  void Accept() { accepted_.push_back(::accept(fd_, nullptr, nullptr)); }
  void CloseAccepted() {
    for (int fd : accepted_) ::close(fd);
    accepted_.clear();
  }

 private:
  int fd_;
  uint16_t port_ = 0;
  std::vector<int> accepted_;
};

// Shutdown called before Connect makes Connect fail at once with "Connection closed". Shutdown
// called while the TLS handshake waits on a silent server ends that wait with the same text.
TEST(TcpClient, AShutdownEndsAConnectAtAnyStep) {
  SilentServer server;
  ASSERT_NE(server.Port(), 0);
  // Before the socket exists (during the name lookup, say): the connect does not go on.
  {
    net::TcpClient client;
    client.Shutdown();
    const auto error = client.Connect("127.0.0.1", server.Port(), false);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Connection closed");
    EXPECT_FALSE(client.IsOpen());
  }
  // In the TLS handshake with a server that says nothing.
  {
    net::TcpClient client;
    net::TcpOptions options;
    // 30 seconds is far longer than the test runs, so the error must come from Shutdown and not
    // from the connect timeout.
    options.connectTimeout = std::chrono::seconds(30);
    std::optional<std::string> error;
    std::thread connecting([&] { error = client.Connect("127.0.0.1", server.Port(), true, options); });
    // Shutdown is called only after the server has taken the TCP connection, so the client is past
    // the socket step.
    server.Accept();
    client.Shutdown();
    connecting.join();
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "Connection closed");
    EXPECT_FALSE(client.IsOpen());
  }
  server.CloseAccepted();
}

// The head is read byte by byte up to the blank line, then the body in bulk. The body count must
// be exactly 100 000, so no byte may be lost between the two ways of reading.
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
