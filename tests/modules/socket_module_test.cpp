// The outside socket modules, loaded as the program loads them, against the npm ws and
// socket.io servers.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "modules/socket_module.h"
#include "net/websocket_frame.h"
#include "peers/node_peer.h"
#include "support/pump.h"
#include "sys/module.h"
#include "ui/dispatch.h"

namespace {

using peers::NodePeer;

// What the module called back, in order; callbacks carry no context, so this is process-wide.
struct Calls {
  // The mutex guards seen, and changed is notified after each Add so that Wait can wake as soon as
  // enough calls have come in.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> seen;  // "open", "text:..", "binary:..", "error:..", "close:.."
  // This counts the callbacks running inside Add at this moment. If a second one enters before the
  // first has left, overlapped is set. Clear does not reset it, so once set it stays set for the
  // rest of the process, and the tests' checks of it cover every module loaded before them.
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};

  void Add(std::string call) {
    // The increment and its result are one atomic step, so two racing callers cannot both read 1.
    if (++inside > 1) overlapped = true;
    {
      std::lock_guard lock(mutex);
      seen.push_back(std::move(call));
    }
    changed.notify_all();
    --inside;
  }
  // Waits until n calls were seen; returns them.
  std::vector<std::string> Wait(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(mutex);
    // The predicate form returns on timeout as well. Wait then hands back whatever has come in,
    // which may be more or fewer than n calls, so a shortfall shows up as a failed comparison
    // rather than a hang.
    changed.wait_for(lock, timeout, [&] { return seen.size() >= n; });
    return seen;
  }
  void Clear() {
    std::lock_guard lock(mutex);
    seen.clear();
  }
};

Calls g_calls;

void OnOpen() {
  g_calls.Add("open");
}
void OnMessage(const char* data, bool binary) {
  // Binary payloads also arrive as a C string; the tests expect them as hex byte pairs, each
  // followed by '-'.
  g_calls.Add(std::string(binary ? "binary:" : "text:") + data);
}
void OnError(const char* text) {
  g_calls.Add(std::string("error:") + text);
}
void OnClose(const char* text) {
  g_calls.Add(std::string("close:") + text);
}

// A callback that hands work to the UI thread, as every callback that logs does.
std::atomic<bool> g_waitingForUi{false};
// The flag is raised before the callback blocks in ui::Synchronize and lowered only after that
// call returns. A test on the UI thread can poll it to know the module's thread is stuck until the
// UI thread runs the queued empty task.
void OnMessageThroughUi(const char* data, bool binary) {
  g_waitingForUi = true;
  ui::Synchronize([] {});
  g_waitingForUi = false;
  OnMessage(data, binary);
}

// One loaded module with its exports.
struct LoadedModule {
  sys::Module module;
  IniFunc Ini = nullptr;
  ConnectFunc Connect = nullptr;
  CloseFunc Close = nullptr;
  SendMessageFunc SendMessage = nullptr;

  // A failed load only records a failure, so construction goes on. Clearing g_calls after the load
  // drops calls left over from earlier tests, so each test's Wait counts from zero.
  explicit LoadedModule(const char* file) {
    EXPECT_TRUE(module.Load(file)) << module.Error();
    Ini = module.Symbol<IniFunc>("Ini");
    Connect = module.Symbol<ConnectFunc>("Connect");
    Close = module.Symbol<CloseFunc>("Close");
    SendMessage = module.Symbol<SendMessageFunc>("SendMessage");
    EXPECT_TRUE(Ini && Connect && Close && SendMessage);
    g_calls.Clear();
  }
  void Start(const std::string& url, const std::string& origin = "") {
    // Start always passes the plain recording callbacks, with an empty origin unless one is given.
    Ini(url.c_str(), origin.c_str(), OnOpen, OnMessage, OnError, OnClose);
    Connect();
  }
};

TEST(ServerModule, OpensEchoesReplacesAndClosesSessions) {
  auto& peer = NodePeer::Instance(NodePeer::Servers::WithTls);
  // Runs the same sequence against the plain and the TLS echo server, with a freshly constructed
  // LoadedModule each time.
  for (const std::string server : {"ws", "wss"}) {
    SCOPED_TRACE(server);
    LoadedModule m(SERVER_MODULE_FILE);
    const std::string id = peers::UniqueId();
    // The id in the query lets WaitForEvent pick this connection's lines out of the output of the
    // shared peer.
    m.Start(peer.Url(server, "/sarvelion?id=" + id));
    ASSERT_EQ(g_calls.Wait(1), std::vector<std::string>{"open"});
    EXPECT_NE(peer.WaitForEvent(id + " open /sarvelion origin= "), "");
    EXPECT_TRUE(m.SendMessage("{\"Type\":\"ping\"}"));
    // An empty message is also sent and echoed back, and it shows up as the bare "text:".
    EXPECT_TRUE(m.SendMessage(""));
    EXPECT_EQ(g_calls.Wait(3), (std::vector<std::string>{"open", "text:{\"Type\":\"ping\"}", "text:"}));

    // A second Connect ends the open session before the new one opens.
    m.Connect();
    // Wait returns every call since the last Clear, so the expected list grows with each step
    // rather than starting again.
    EXPECT_EQ(g_calls.Wait(5), (std::vector<std::string>{"open", "text:{\"Type\":\"ping\"}",
                                                         "text:", "close:Connection closed", "open"}));
    m.Close();
    auto calls = g_calls.Wait(6);
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[5], "close:Connection closed");
    EXPECT_NE(peer.WaitForEvent(id + " close 1000"), "");
    EXPECT_FALSE(m.SendMessage("after close"));
    EXPECT_FALSE(g_calls.overlapped);
  }
}

// The session's thread is blocked in a callback until this thread serves the UI. Connect here must
// end that session without waiting for its thread, returning within a second. PumpUntil then lets
// the blocked callback finish, and the calls come in as open, echo, close, open.
TEST(ServerModule, ConnectOnTheUiThreadDoesNotWaitForACallbackThatWaitsForIt) {
  auto& peer = NodePeer::Instance(NodePeer::Servers::WithTls);
  LoadedModule m(SERVER_MODULE_FILE);
  const std::string url = peer.Url("ws", "/sarvelion?id=" + peers::UniqueId());
  m.Ini(url.c_str(), "", OnOpen, OnMessageThroughUi, OnError, OnClose);
  m.Connect();
  ASSERT_EQ(g_calls.Wait(1), std::vector<std::string>{"open"});
  ASSERT_TRUE(m.SendMessage("hello"));
  // The echo's callback now waits for this (the UI) thread, which does not serve it yet.
  for (int i = 0; i < 500 && !g_waitingForUi; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(g_waitingForUi);
  const auto start = std::chrono::steady_clock::now();
  m.Connect();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(
      testsupport::PumpUntil([] { return g_calls.Wait(4, std::chrono::milliseconds(0)).size() >= 4; }));
  EXPECT_EQ(g_calls.Wait(4),
            (std::vector<std::string>{"open", "text:hello", "close:Connection closed", "open"}));
  m.Close();
  // This waits for the second session's close before the module is destroyed.
  g_calls.Wait(5);
}

TEST(ServerModule, StaysInPlaceForASessionThreadStillRunningWhenItsLoaderClosesIt) {
  auto& peer = NodePeer::Instance(NodePeer::Servers::WithTls);
  auto m = std::make_unique<LoadedModule>(SERVER_MODULE_FILE);
  const std::string url = peer.Url("ws", "/sarvelion?id=" + peers::UniqueId());
  m->Ini(url.c_str(), "", OnOpen, OnMessageThroughUi, OnError, OnClose);
  m->Connect();
  ASSERT_EQ(g_calls.Wait(1), std::vector<std::string>{"open"});
  ASSERT_TRUE(m->SendMessage("hello"));
  // The echo's callback waits for this (the UI) thread, which closes the module meanwhile.
  for (int i = 0; i < 500 && !g_waitingForUi; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(g_waitingForUi);
  // This destroys the loader while the session thread is blocked inside a callback that will
  // return into the module.
  m.reset();
  // With RTLD_NOLOAD, dlopen returns a handle only if the library is still mapped; it loads
  // nothing. dlclose then drops the reference that this call added.
  void* loaded = dlopen(SERVER_MODULE_FILE, RTLD_LAZY | RTLD_NOLOAD);
  EXPECT_NE(loaded, nullptr) << "the module's code went while its session's thread was inside it";
  if (loaded) dlclose(loaded);
  // The callback returns into the module, whose thread reads on.
  EXPECT_TRUE(testsupport::PumpUntil([] { return !g_waitingForUi; }));
  EXPECT_EQ(g_calls.Wait(2), (std::vector<std::string>{"open", "text:hello"}));
  // The session is still the module's: loaded again, its Close ends it.
  LoadedModule again(SERVER_MODULE_FILE);
  again.Close();
  EXPECT_EQ(g_calls.Wait(1), std::vector<std::string>{"close:Connection closed"});
}

TEST(ServerModule, ReportsFailuresAndRefusesSendsWithoutASession) {
  auto& peer = NodePeer::Instance(NodePeer::Servers::WithTls);
  struct Case {
    std::string url, error;
    bool opens;
  };
  for (const Case& c : {Case{"ws://127.0.0.1:1/sarvelion", "refused", false},
                        Case{peer.Url("raw", "/status404"), "404 Not Found", false},
                        Case{peer.Url("raw", "/badaccept"), "wrong Sec-WebSocket-Accept", false},
                        Case{peer.Url("untrusted", "/sarvelion"), "certificate verify failed", false},
                        Case{peer.Url("raw", "/dropafter"), "Connection closed by the peer", true}}) {
    SCOPED_TRACE(c.url);
    LoadedModule m(SERVER_MODULE_FILE);
    EXPECT_FALSE(m.SendMessage("before connect"));
    m.Start(c.url);
    // A case that opens reports "open" first, so its error is the second call; otherwise the error
    // is the first call.
    const size_t offset = c.opens ? 1 : 0;
    auto calls = g_calls.Wait(offset + 1);
    ASSERT_GE(calls.size(), offset + 1);
    if (c.opens) {
      EXPECT_EQ(calls[0], "open");
    }
    const std::string error = calls[offset];
    // rfind with position 0 is a prefix test.
    EXPECT_EQ(error.rfind("error:", 0), 0u);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_FALSE(m.SendMessage("after the peer went away"));
    // The next session ends the failed one first, so any close of it would come before "open":
    // only a session that opened reports a close.
    m.Start(peer.Url("ws", "/sarvelion"));
    std::vector<std::string> expected;
    if (c.opens)
      expected = {"open", error, "close:" + error.substr(6), "open"};
    else
      expected = {error, "open"};
    EXPECT_EQ(g_calls.Wait(expected.size()), expected);
    m.Close();
    // The last call is the close of the second, healthy session.
    EXPECT_EQ(g_calls.Wait(expected.size() + 1).back(), "close:Connection closed");
  }
  {
    // A close by the server is no failure.
    LoadedModule m(SERVER_MODULE_FILE);
    m.Start(peer.Url("ws", "/sarvelion"));
    ASSERT_EQ(g_calls.Wait(1), std::vector<std::string>{"open"});
    EXPECT_TRUE(m.SendMessage("!close"));
    // The server closes with code 1000 in reply. The module reports this as a close only, with no
    // error call before it.
    EXPECT_EQ(g_calls.Wait(2),
              (std::vector<std::string>{"open", "close:Connection closed by the server (1000)"}));
    EXPECT_FALSE(m.SendMessage("after the server closed"));
  }
}

TEST(Modules, APeerThatNeverStopsSendingIsRefusedAndNoLongerRead) {
  auto& peer = NodePeer::Instance();
  struct Case {
    const char* module;
    std::string scenario;
    std::vector<std::string> calls;
  };
  // The error text is built from kMaxMessageBytes, so it follows that limit if the limit changes.
  const std::string tooLong =
      "message longer than " + std::to_string(net::websocket::kMaxMessageBytes) + " bytes";
  for (const Case& c :
       {Case{SERVER_MODULE_FILE, "hugeframe", {"open", "error:" + tooLong, "close:" + tooLong}},
        Case{SOCKET_MODULE_FILE, "hugeframe", {"open", "error:" + tooLong, "close:" + tooLong}},
        Case{SERVER_MODULE_FILE, "endlesshandshake", {"error:Handshake reply from 127.0.0.1 too long"}}}) {
    SCOPED_TRACE(c.scenario);
    LoadedModule m(c.module);
    const std::string id = peers::UniqueId();
    m.Start(peer.Url("raw", "/" + c.scenario + "?id=" + id));
    EXPECT_EQ(g_calls.Wait(c.calls.size()), c.calls);
    // The peer saw the connection end while it still had bytes to stream, far below the limit.
    std::istringstream end(peer.WaitForEvent(id + " flood-end"));
    std::string word, how;
    uint64_t written = 0;
    // An event line reads like "event c123x4 flood-end 5000 closed". The three words are "event",
    // the id and "flood-end", followed by the byte count and how the stream ended.
    end >> word >> word >> word >> written >> how;
    EXPECT_EQ(how, "closed");
    // A count below the limit shows that the module stopped reading instead of draining the flood
    // up to the limit.
    EXPECT_LT(written, net::websocket::kMaxMessageBytes);
  }
}

TEST(SocketModule, HandsSocketIoPacketsThroughAndWritesBinaryAsHexadecimal) {
  auto& peer = NodePeer::Instance();
  LoadedModule m(SOCKET_MODULE_FILE);
  m.Start(peer.Url("io", "/socket.io/?EIO=3&transport=websocket"), "https://quotex.test");
  // The Engine.io open packet "0{...}" and the Socket.IO connect packet "40" arrive before any
  // message is sent.
  auto calls = g_calls.Wait(3);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "open");
  EXPECT_EQ(calls[1].rfind("text:0{\"sid\":", 0), 0u) << calls[1];
  EXPECT_EQ(calls[2], "text:40");
  EXPECT_TRUE(m.SendMessage("42[\"want-binary\"]"));
  calls = g_calls.Wait(5);
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[3], "text:451-[\"bin\",{\"kind\":\"attachment\"},{\"_placeholder\":true,\"num\":0}]");
  // Engine.io 3 puts its message type 4 before the attachment's bytes 00 7F FF.
  EXPECT_EQ(calls[4], "binary:04-00-7F-FF-");
  // An Engine.io ping "2" is answered by the pong "3".
  EXPECT_TRUE(m.SendMessage("2"));
  calls = g_calls.Wait(6);
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[5], "text:3");
  // The module stays loaded: its session ends here, not with the next test's.
  m.Close();
  EXPECT_EQ(g_calls.Wait(7).back(), "close:Connection closed");
}

TEST(SocketModule, SendsTheOriginAndCallsBackOneMessageAtATimeInOrder) {
  auto& peer = NodePeer::Instance(NodePeer::Servers::WithTls);
  LoadedModule m(SOCKET_MODULE_FILE);
  const std::string id = peers::UniqueId();
  m.Start(peer.Url("wss", "/quotex?id=" + id), "https://quotex.test");
  ASSERT_EQ(g_calls.Wait(1), std::vector<std::string>{"open"});
  EXPECT_NE(peer.WaitForEvent(id + " open /quotex origin=https://quotex.test"), "");
  EXPECT_TRUE(m.SendMessage("!binary 3"));
  EXPECT_TRUE(m.SendMessage("!stream 300 10 text"));
  // 303 calls are the open, one binary message, 300 streamed texts and the final "done".
  auto calls = g_calls.Wait(303);
  ASSERT_EQ(calls.size(), 303u);
  EXPECT_EQ(calls[1], "binary:00-01-02-");
  for (size_t i = 2; i < 302; ++i) ASSERT_EQ(calls[i], "text:abcdefghij") << i;
  EXPECT_EQ(calls[302], "text:done");
  // overlapped stays false only if no two callbacks ran at once over the whole process so far.
  EXPECT_FALSE(g_calls.overlapped);
  m.Close();
  EXPECT_EQ(g_calls.Wait(304).back(), "close:Connection closed");
}

}  // namespace
