// TNetSocketClient against the npm ws server and a raw server that misbehaves on purpose.
#include "brokers/net_socket_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>

#include "net/websocket_frame.h"
#include "peers/node_peer.h"
#include "support/pump.h"
#include "sys/settings.h"
#include "ui/dispatch.h"

namespace {

using peers::NodePeer;
using testsupport::PumpUntil;

// A client with every listener recording what it was given.
struct Recorded {
  std::unique_ptr<TNetSocketClient> client;
  std::vector<std::string> texts;
  std::vector<std::vector<uint8_t>> binaries;
  // Each header line of the handshake reply as handed to the OPEN listener, in arrival order.
  std::vector<std::string> openLines;
  std::vector<std::string> errors;
  // Counts of CLOSE and UPGRADE listener calls; tests check that each handshake and each close is
  // reported exactly once.
  std::atomic<int> closes{0};
  std::atomic<int> upgrades{0};
  std::mutex mutex;  // errors come from the reader task
  // Stays true only while every text listener call ran on the UI thread; one call elsewhere clears
  // it for good.
  bool textsOnUiThread = true;

  explicit Recorded(const std::string& url) : client(TNetSocketClient::New(url)) {
    // Each slot takes one listener; adding a second to the same slot throws, as
    // ListenerSlotsTakeOneListenerEach shows.
    client->AddEventListener(TEventType::OPEN,
                             [this](const std::string& line) { openLines.push_back(line); });
    client->AddEventListener(TEventType::MESSAGE1, [this](const std::string& text) {
      textsOnUiThread = textsOnUiThread && ui::IsUiThread();
      texts.push_back(text);
    });
    client->AddEventListenerBinary(TEventType::MESSAGE1,
                                   [this](const std::vector<uint8_t>& b) { binaries.push_back(b); });
    client->AddEventListener(TEventType::ERROR1, [this](const std::exception& e, bool&) {
      std::lock_guard lock(mutex);
      errors.push_back(e.what());
    });
    client->AddEventListener(TEventType::CLOSE, [this](TNetSocketClient*) { ++closes; });
    client->AddEventListener(TEventType::UPGRADE, [this](TNetSocketClient*) { ++upgrades; });
  }

  std::vector<std::string> Errors() {
    std::lock_guard lock(mutex);
    return errors;
  }
  // Texts reach the listener through the UI thread's queue, so this pumps it until n have arrived
  // and returns whether they did.
  bool WaitTexts(size_t n) {
    return PumpUntil([&] { return texts.size() >= n; });
  }
};

// Text bytes cycle a..z and binary bytes cycle 0..250, so a shifted, lost or repeated byte changes
// the comparison at that offset.
std::string Pattern(size_t length, bool binary) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(binary ? i % 251 : 'a' + i % 26);
  return bytes;
}

class NetSocketClientTest : public ::testing::TestWithParam<std::string> {};

TEST_P(NetSocketClientTest, EchoesTextAndBinaryAtEveryLengthCode) {
  // The wss parameter needs the TLS server instance; ws runs against the plain one.
  auto& peer =
      NodePeer::Instance(GetParam() == "wss" ? NodePeer::Servers::WithTls : NodePeer::Servers::Plain);
  const std::string id = peers::UniqueId();
  Recorded r(peer.Url(GetParam(), "/echo?id=" + id));
  r.client->Connect();
  ASSERT_TRUE(r.client->Connected());
  // One successful handshake means exactly one UPGRADE call.
  EXPECT_EQ(r.upgrades, 1);
  EXPECT_NE(peer.WaitForEvent(id + " open /echo"), "");
  // Lengths 0..125 fit the 7-bit length field, 126 is the first needing the 16-bit extended
  // length, 65535 is its largest and 65536 the first needing the 64-bit form.
  const std::vector<size_t> lengths = {0, 125, 126, 65535, 65536};
  for (size_t n : lengths) {
    r.client->Send(Pattern(n, false));
    const std::string bytes = Pattern(n, true);
    r.client->Send(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    // The server read exactly n bytes of each type.
    EXPECT_NE(peer.WaitForEvent(id + " text " + std::to_string(n)), "");
    EXPECT_NE(peer.WaitForEvent(id + " binary " + std::to_string(n)), "");
  }
  // Echoes come back asynchronously through the UI queue, so the test pumps until all five of each
  // kind are in before comparing them in order.
  ASSERT_TRUE(
      PumpUntil([&] { return r.texts.size() == lengths.size() && r.binaries.size() == lengths.size(); }));
  for (size_t i = 0; i < lengths.size(); ++i) {
    EXPECT_EQ(r.texts[i], Pattern(lengths[i], false));
    const std::string bytes = Pattern(lengths[i], true);
    EXPECT_EQ(r.binaries[i], std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  // Every text was delivered on the UI thread and no error was reported across all ten sends.
  EXPECT_TRUE(r.textsOnUiThread);
  EXPECT_TRUE(r.Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, NetSocketClientTest, ::testing::Values("ws", "wss"));

TEST(NetSocketClient, ReassemblesFragmentsAndAnswersPingsOnTheWay) {
  auto& peer = NodePeer::Instance();
  const std::string id = peers::UniqueId();
  Recorded r(peer.Url("ws", "/echo?id=" + id));
  r.client->Connect();
  // This command makes the echo peer send a text and a binary message in fragments with a ping
  // between fragments; the client must join each message and answer the ping while still inside
  // one.
  r.client->Send("!fragments");
  ASSERT_TRUE(PumpUntil([&] { return r.texts.size() == 1 && r.binaries.size() == 1; }));
  EXPECT_EQ(r.texts[0], "Hello, fragmented world");
  EXPECT_EQ(r.binaries[0], (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  // The peer reports the pong's payload length and its bytes in hex, so the pong echoed the
  // 10-byte ping payload.
  EXPECT_NE(peer.WaitForEvent(id + " pong 10 " + "696e2d6265747765656e"), "");  // "in-between"

  // An empty ping must get an empty pong, and a ping carrying abc a pong echoing those 3 bytes.
  r.client->Send("!ping");
  EXPECT_NE(peer.WaitForEvent(id + " pong 0 "), "");
  r.client->Send("!ping abc");
  EXPECT_NE(peer.WaitForEvent(id + " pong 3 616263"), "");
  // A plain text after the pings shows the reader is still in step with the frame stream.
  r.client->Send("still reading");
  ASSERT_TRUE(r.WaitTexts(2));
  EXPECT_EQ(r.texts[1], "still reading");
  EXPECT_TRUE(r.Errors().empty());
}

TEST(NetSocketClient, ClosesEitherWayWithOneCloseFrameAndOneCloseListenerCall) {
  auto& peer = NodePeer::Instance(NodePeer::Servers::WithTls);
  {
    // The server closes: the client answers once and reports the close once.
    const std::string id = peers::UniqueId();
    Recorded r(peer.Url("raw", "/closeframe?id=" + id));
    r.client->Connect();
    ASSERT_TRUE(PumpUntil([&] { return r.closes == 1; }));
    EXPECT_NE(peer.WaitForEvent(id + " raw-frame 8 0"), "");
    // No second frame follows within 300 ms, so the server's close got exactly one answer, the
    // close frame with opcode 8 just awaited.
    EXPECT_EQ(peer.WaitForEvent(id + " raw-frame", std::chrono::milliseconds(300)), "");
    EXPECT_FALSE(r.client->Connected());
    EXPECT_EQ(r.closes, 1);
    EXPECT_TRUE(r.Errors().empty());
  }
  {
    // This side closes: the ws server sees the close frame; its answer is not answered again.
    const std::string id = peers::UniqueId();
    Recorded r(peer.Url("ws", "/echo?id=" + id));
    r.client->Connect();
    r.client->Close();
    // Close reports CLOSE synchronously, as this check runs without pumping.
    EXPECT_EQ(r.closes, 1);
    EXPECT_FALSE(r.client->Connected());
    // Status 1005 means the client's close frame carried no status code.
    EXPECT_NE(peer.WaitForEvent(id + " close 1005"), "");
    // Pumping gives the server's answering close time to arrive; the count stays 1, so that answer
    // is not reported again.
    testsupport::PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(r.closes, 1);
    EXPECT_TRUE(r.Errors().empty());
  }
  {
    // The ws server closes with a status: the same, against a peer we did not write.
    const std::string id = peers::UniqueId();
    Recorded r(peer.Url("wss", "/echo?id=" + id));
    r.client->Connect();
    r.client->Send("!close");
    ASSERT_TRUE(PumpUntil([&] { return r.closes == 1; }));
    // Here too the peer logs 1005 for the client's reply, which carries no status code.
    EXPECT_NE(peer.WaitForEvent(id + " close 1005"), "");
    EXPECT_FALSE(r.client->Connected());
    EXPECT_TRUE(r.Errors().empty());
  }
}

TEST(NetSocketClient, DeliversMessagesReadTogetherInArrivalOrderOnTheUiThread) {
  auto& peer = NodePeer::Instance();
  TNetSocketClient client(peer.Url("raw", "/burst?id=" + peers::UniqueId()));
  std::vector<std::string> seen;  // "t <text>" or "b <bytes as numbers>"
  bool onUiThread = true;
  std::atomic<bool> closed{false};
  client.AddEventListener(TEventType::MESSAGE1, [&](const std::string& text) {
    onUiThread = onUiThread && ui::IsUiThread();
    seen.push_back("t " + text);
  });
  client.AddEventListenerBinary(TEventType::MESSAGE1, [&](const std::vector<uint8_t>& bytes) {
    onUiThread = onUiThread && ui::IsUiThread();
    // Two-byte binary messages carry their index little-endian and are shown as that number; any
    // other binary is shown by its size.
    seen.push_back(bytes.size() == 2 ? "b " + std::to_string(bytes[0] | bytes[1] << 8)
                                     : "b " + std::to_string(bytes.size()) + " bytes");
  });
  client.AddEventListener(TEventType::CLOSE, [&](TNetSocketClient*) { closed = true; });
  client.Connect();
  ASSERT_TRUE(PumpUntil([&] { return closed && seen.size() >= 1000; }));
  ASSERT_EQ(seen.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    // Index 500 is the one 70000-byte binary, every other index with remainder 2 mod 3 is a binary
    // carrying its index, and the rest are texts m<i>: i=2 is "b 2", i=3 is "t m3".
    const std::string expected = i == 500     ? "b 70000 bytes"
                                 : i % 3 == 2 ? "b " + std::to_string(i)
                                              : "t m" + std::to_string(i);
    ASSERT_EQ(seen[i], expected) << "message " << i;
  }
  EXPECT_TRUE(onUiThread);
}

TEST(NetSocketClient, AMessageNeverWaitsForTheRestOfTheNextOne) {
  auto& peer = NodePeer::Instance();
  for (const char* scenario : {"stall", "stallfragment"}) {
    SCOPED_TRACE(scenario);
    Recorded r(peer.Url("raw", std::string("/") + scenario + "?id=" + peers::UniqueId()));
    r.client->Connect();
    // The peer sends the rest of "second" only after this side's text, which waits for "first".
    ASSERT_TRUE(r.WaitTexts(1));
    EXPECT_EQ(r.texts[0], "first");
    // This text releases the rest of second from the peer, so second arrives only if first was
    // delivered without waiting for it.
    r.client->Send("go");
    ASSERT_TRUE(r.WaitTexts(2));
    EXPECT_EQ(r.texts[1], "second");
    EXPECT_TRUE(r.Errors().empty());
  }
}

TEST(NetSocketClient, DisconnectDropsTheConnectionWithoutCloseFrameOrListener) {
  auto& peer = NodePeer::Instance();
  const std::string id = peers::UniqueId();
  Recorded r(peer.Url("raw", "/plain?id=" + id));
  r.client->Connect();
  ASSERT_TRUE(r.client->Connected());
  // Disconnect drops the socket at once: no close frame reaches the peer within 200 ms and the
  // CLOSE listener never runs.
  r.client->Disconnect();
  EXPECT_FALSE(r.client->Connected());
  EXPECT_EQ(peer.WaitForEvent(id + " raw-frame", std::chrono::milliseconds(200)), "");
  EXPECT_EQ(r.closes, 0);
  EXPECT_TRUE(r.Errors().empty());
  // Sending on a disconnected client must not throw.
  r.client->Send("nothing happens");
}

TEST(NetSocketClient, RefusedHandshakesGoToTheErrorListener) {
  auto& peer = NodePeer::Instance();
  struct Case {
    std::string scenario, error;
    int closes;  // the refused reply left the TCP connection up, so Close ran
  };
  for (const Case& c : {Case{"status404", "404 Not Found", 1},
                        Case{"badaccept", "Unexpected return key on Sec-WebSocket-Accept in handshake!", 1},
                        Case{"noaccept", "Unexpected return key on Sec-WebSocket-Accept in handshake!", 1},
                        Case{"hangup", "Connection closed by the peer", 0}}) {
    SCOPED_TRACE(c.scenario);
    Recorded r(peer.Url("raw", "/" + c.scenario + "?id=" + peers::UniqueId()));
    // A refused handshake does not throw from Connect; its single error goes to the ERROR1
    // listener and UPGRADE never runs.
    EXPECT_NO_THROW(r.client->Connect());
    EXPECT_FALSE(r.client->Connected());
    EXPECT_EQ(r.Errors(), std::vector<std::string>{c.error});
    EXPECT_EQ(r.upgrades, 0);
    EXPECT_EQ(r.closes, c.closes);
  }
}

TEST(NetSocketClient, ShowsTheReplysHeaderLinesAsRead) {
  auto& peer = NodePeer::Instance();
  Recorded r(peer.Url("raw", "/plain?id=" + peers::UniqueId()));
  r.client->Connect();
  EXPECT_TRUE(r.client->Connected());
  EXPECT_EQ(r.upgrades, 1);
  // A line ends at CR, so every line after the first starts with the LF of the line before.
  ASSERT_EQ(r.openLines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(r.openLines.begin(), r.openLines.begin() + 3),
            (std::vector<std::string>{"HTTP/1.1 101 Switching Protocols\r", "\nUpgrade: websocket\r",
                                      "\nConnection: Upgrade\r"}));
  // The accept value depends on the random key, so only the line's start is checked; rfind at 0
  // tests a prefix.
  EXPECT_EQ(r.openLines[3].rfind("\nSec-WebSocket-Accept: ", 0), 0u) << r.openLines[3];
}

TEST(NetSocketClient, FramesAServerMustNotSendEndTheConnectionThroughTheErrorListener) {
  auto& peer = NodePeer::Instance();
  for (const auto& [scenario, error] : std::vector<std::pair<std::string, std::string>>{
           {"masked", "masked frame from the server"},
           {"bigcontrol", "control frame longer than 125 bytes"},
           {"reserved", "reserved non-control frames"},
           {"orphan", "continuation frame without a message to continue"}}) {
    SCOPED_TRACE(scenario);
    const std::string id = peers::UniqueId();
    Recorded r(peer.Url("raw", "/" + scenario + "?id=" + id));
    r.client->Connect();
    // Each forbidden frame ends the connection: one error with a fixed text, one CLOSE call, no
    // text delivered and a close frame sent to the peer.
    ASSERT_TRUE(PumpUntil([&] { return r.closes == 1; }));
    EXPECT_EQ(r.Errors(), std::vector<std::string>{error});
    EXPECT_FALSE(r.client->Connected());
    EXPECT_TRUE(r.texts.empty());
    EXPECT_NE(peer.WaitForEvent(id + " raw-frame 8"), "");
  }
}

TEST(NetSocketClient, APeerThatNeverStopsSendingIsRefusedAndNoLongerRead) {
  auto& peer = NodePeer::Instance();
  struct Case {
    std::string scenario, error;
  };
  // The handshake reply is capped at 16384 bytes and a message at 16777216; past either, the
  // client reports the error and closes.
  for (const Case& c : {Case{"endlesshandshake", "Handshake reply longer than 16384 bytes"},
                        Case{"hugeframe", "message longer than 16777216 bytes"}}) {
    SCOPED_TRACE(c.scenario);
    const std::string id = peers::UniqueId();
    Recorded r(peer.Url("raw", "/" + c.scenario + "?id=" + id));
    EXPECT_NO_THROW(r.client->Connect());
    ASSERT_TRUE(PumpUntil([&] { return r.closes == 1; }));
    EXPECT_EQ(r.Errors(), std::vector<std::string>{c.error});
    EXPECT_FALSE(r.client->Connected());
    EXPECT_TRUE(r.texts.empty() && r.binaries.empty());
    // The peer saw the connection end while it still had bytes to stream, far below the limit.
    std::istringstream end(peer.WaitForEvent(id + " flood-end"));
    std::string word, how;
    uint64_t written = 0;
    // The first three words are skipped; the fourth is the byte count the peer wrote and the fifth
    // how its stream ended.
    end >> word >> word >> word >> written >> how;
    EXPECT_EQ(how, "closed");
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, net::websocket::kMaxMessageBytes);
  }
}

TEST(NetSocketClient, AnswersAnEmptyPingAndReadsTheNextFrame) {
  auto& peer = NodePeer::Instance();
  const std::string id = peers::UniqueId();
  Recorded r(peer.Url("raw", "/pingempty?id=" + id));
  r.client->Connect();
  // The client answers the empty ping with an empty pong, opcode 10, and then still reads the text
  // behind it.
  EXPECT_NE(peer.WaitForEvent(id + " raw-frame 10 0"), "");
  ASSERT_TRUE(r.WaitTexts(1));
  EXPECT_EQ(r.texts[0], "after ping");
}

TEST(NetSocketClient, RaisesForConnectionsThatCannotBeOpened) {
  auto& peer = NodePeer::Instance(NodePeer::Servers::WithTls);
  struct Case {
    std::string url, error;
  };
  // Unlike refused handshakes, failures to open the TCP or TLS connection throw runtime_error out
  // of Connect: an untrusted certificate, a certificate for another name, or a refused port.
  for (const Case& c : {Case{peer.Url("untrusted", "/echo"), "certificate verify failed"},
                        Case{peer.Url("wrongname", "/echo"), "certificate verify failed"},
                        Case{"ws://127.0.0.1:1/", "refused"}}) {
    SCOPED_TRACE(c.url);
    Recorded r(c.url);
    try {
      r.client->Connect();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    EXPECT_FALSE(r.client->Connected());
    EXPECT_EQ(r.upgrades, 0);
  }

  Recorded secure(peer.Url("wss", "/echo"));
  // With automatic handler creation off, a wss URL cannot be opened and Connect throws.
  secure.client->SetAutoCreateHandler(false);
  EXPECT_THROW(secure.client->Connect(), std::runtime_error);

  Recorded twice(peer.Url("ws", "/echo"));
  twice.client->Connect();
  try {
    // A second Connect on a connected client throws instead of opening again.
    twice.client->Connect();
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The websocket is already connected!");
  }
}

std::vector<std::string> RequestLines(const std::string& event) {
  // event <id> raw-request "<JSON string of the request head>"
  const size_t quote = event.find('"');
  // Unescapes the quoted JSON string from the first quote to the next unescaped one, turning \r
  // and \n into CR and LF and any other escaped character into itself.
  std::string head;
  for (size_t i = quote + 1; i < event.size() && event[i] != '"'; ++i) {
    if (event[i] == '\\') {
      ++i;
      head += event[i] == 'r' ? '\r' : event[i] == 'n' ? '\n' : event[i];
    } else {
      head += event[i];
    }
  }
  std::vector<std::string> lines;
  // Splits on CRLF, keeping a final piece even when empty: "A\r\nB\r\n" yields A, B and an empty
  // line.
  for (size_t at = 0; at <= head.size();) {
    const size_t end = std::min(head.find("\r\n", at), head.size());
    lines.push_back(head.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(NetSocketClient, WritesTheHandshakeLinesInTheirOrder) {
  auto& peer = NodePeer::Instance();
  // The Origin header is expected to carry the SARVELION_QUOTEX_URL setting even on this plain
  // connection.
  const std::string origin = "Origin: " + sys::Setting("SARVELION_QUOTEX_URL");
  {
    const std::string id = peers::UniqueId();
    // This URL carries no id query, and the awaited event starts with "-" instead of an id; the
    // expected request line also shows a ? added to the bare path.
    Recorded r("ws://127.0.0.1:" + std::to_string(peer.Port("raw")) + "/plain" + id);
    r.client->SetSubProtocol("chat");
    r.client->SetHeader("X-Extra", "1");
    // The angelone flag adds the four account headers, in this order, between Origin and Upgrade.
    r.client->angelone = true;
    r.client->BrokerAccountToken = "token";
    r.client->BrokerAPIKey = "key";
    r.client->BrokerAccountId = "client";
    r.client->BrokerFeedToken = "feed";
    r.client->Connect();
    auto lines = RequestLines(peer.WaitForEvent("- raw-request"));
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "GET /plain" + id + "? HTTP/1.1");
    EXPECT_EQ(lines[1], "Host: 127.0.0.1:" + std::to_string(peer.Port("raw")));
    EXPECT_EQ(lines[2], origin);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 9),
              (std::vector<std::string>{"Authorization: token", "x-api-key: key", "x-client-code: client",
                                        "x-feed-token: feed", "Upgrade: websocket", "Connection: Upgrade"}));
    // The key is random, so only its prefix is checked.
    EXPECT_EQ(lines[9].rfind("Sec-WebSocket-Key: ", 0), 0u);
    EXPECT_EQ(lines[10], "Sec-WebSocket-Version: 13");
    EXPECT_EQ(lines[11], "Sec-WebSocket-Protocol: chat");
    EXPECT_EQ(lines[12],
              "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:100.0) Gecko/20100101 Firefox/100.0");
    // Headers set with SetHeader come last, after the fixed User-Agent.
    EXPECT_EQ(lines[13], "X-Extra: 1");
    EXPECT_TRUE(r.client->Connected());
  }
  {
    const std::string id = peers::UniqueId();
    Recorded r(peer.Url("raw", "/plain?id=" + id));
    // With Order set, Authorization carries the Bearer text as given, right after Origin and
    // before Upgrade.
    r.client->Order = true;
    r.client->Bearer = "Bearer abc";
    r.client->Connect();
    auto lines = RequestLines(peer.WaitForEvent(id + " raw-request"));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "GET /plain?id=" + id + " HTTP/1.1");
    EXPECT_EQ(lines[3], "Authorization: Bearer abc");
    EXPECT_EQ(lines[4], "Upgrade: websocket");
  }
  {
    Recorded r(peer.Url("raw", "/plain"));
    // A header value holding CR LF is refused by Connect throwing.
    r.client->SetHeader("X-Bad", "a\r\nInjected: 1");
    EXPECT_THROW(r.client->Connect(), std::runtime_error);
  }
}

TEST(NetSocketClient, ListenerSlotsTakeOneListenerEach) {
  TNetSocketClient client("ws://127.0.0.1:1/");
  auto text = [](const std::string&) {};
  auto notify = [](TNetSocketClient*) {};
  auto error = [](const std::exception&, bool&) {};
  auto bytes = [](const std::vector<uint8_t>&) {};
  struct Case {
    std::function<void()> add;
    std::string error;
  };
  // For each slot the first add succeeds and the second throws that slot's message.
  for (const Case& c : {
           Case{[&] { client.AddEventListener(TEventType::OPEN, text); },
                "The open event listener is already assigned!"},
           Case{[&] { client.AddEventListener(TEventType::MESSAGE1, text); },
                "The message event listener is already assigned!"},
           Case{[&] { client.AddEventListenerBinary(TEventType::CLOSE, bytes); },
                "The message binary event listener is already assigned!"},
           Case{[&] { client.AddEventListener(TEventType::ERROR1, error); },
                "The error event listener is already assigned!"},
           Case{[&] { client.AddEventListener(TEventType::CLOSE, notify); },
                "The close event listener is already assigned!"},
           Case{[&] { client.AddEventListener(TEventType::UPGRADE, notify); },
                "The upgrade event listener is already assigned!"},
           Case{[&] { client.AddEventListener(TEventType::HEART_BEAT_TIMER, notify); },
                "The heart beat timer event listener is already assigned!"},
       }) {
    EXPECT_NO_THROW(c.add());
    try {
      c.add();
      ADD_FAILURE() << "no exception for " << c.error;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
  // A listener whose signature does not fit the event type is refused with one shared message.
  for (const std::function<void()>& wrong :
       std::vector<std::function<void()>>{[&] { client.AddEventListener(TEventType::CLOSE, text); },
                                          [&] { client.AddEventListener(TEventType::OPEN, error); },
                                          [&] { client.AddEventListener(TEventType::MESSAGE1, notify); }}) {
    try {
      wrong();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "This is not an valid event!");
    }
  }
  // Opcodes map to their wire values 0, 1, 2, 8, 9 and 10; a value outside the enum maps to 0.
  EXPECT_EQ(TOperationCodeHelper::ToByte(TOperationCode::CONTINUE), 0);
  EXPECT_EQ(TOperationCodeHelper::ToByte(TOperationCode::TEXT_FRAME), 1);
  EXPECT_EQ(TOperationCodeHelper::ToByte(TOperationCode::BINARY_FRAME), 2);
  EXPECT_EQ(TOperationCodeHelper::ToByte(TOperationCode::CONNECTION_CLOSE), 8);
  EXPECT_EQ(TOperationCodeHelper::ToByte(TOperationCode::PING), 9);
  EXPECT_EQ(TOperationCodeHelper::ToByte(TOperationCode::PONG), 10);
  EXPECT_EQ(TOperationCodeHelper::ToByte(static_cast<TOperationCode>(42)), 0);
}

TEST(NetSocketClient, HeartBeatAndReconnectMonitorRunOnTheirIntervals) {
  auto& peer = NodePeer::Instance();
  const std::string id = peers::UniqueId();
  // The server drops the TCP connection 100 ms after each handshake; the monitor reconnects.
  Recorded r(peer.Url("raw", "/dropafter?id=" + id));
  std::atomic<int> beats{0};
  r.client->AddEventListener(TEventType::HEART_BEAT_TIMER, [&](TNetSocketClient*) { ++beats; });
  // A short heart-beat interval and a reconnect interval of 150 make both fire well within the
  // pump timeouts.
  r.client->SetHeartBeatInterval(20);
  r.client->AutoReconnect().Active(true).Interval(150);
  r.client->Connect();
  r.client->StartHeartBeat();
  EXPECT_NE(peer.WaitForEvent(id + " raw-request"), "");
  EXPECT_TRUE(PumpUntil([&] { return beats >= 1; }));
  // A second UPGRADE means the monitor reconnected after the drop and completed a new handshake.
  ASSERT_TRUE(PumpUntil([&] { return r.upgrades >= 2; }));
  EXPECT_NE(peer.WaitForEvent(id + " raw-request"), "");
  // The drop itself reached the ERROR1 listener.
  EXPECT_FALSE(r.Errors().empty());

  r.client->Disconnect();
  const int upgrades = r.upgrades;
  // After Disconnect the upgrade count stays put over 400 ms, so the monitor no longer reconnects.
  testsupport::PumpFor(std::chrono::milliseconds(400));
  EXPECT_EQ(r.upgrades, upgrades);
}

}  // namespace
