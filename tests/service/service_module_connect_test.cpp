// The service link over the built service module against services that never open: a refused
// port, a refused hand-shake and a refused TLS hand-shake each log the module's text and the
// connect time-out once, and the attempt after a failed one logs no connecting line.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <filesystem>

#include "brokers/fake_deriv_feed.h"
#include "modules/socket_module.h"
#include "peers/raw_tcp_peer.h"
#include "service/server_callbacks.h"
#include "service/service_fixture.h"
#include "sys/module.h"

namespace {

class ServiceModuleConnectTest : public testsupport::ServiceTest {
 protected:
  static void SetUpTestSuite() {
    // A copy of its own, so the endpoint given here never reaches another suite's copy of the
    // module in the same program. Loaded for the program's life: no session outlives its code.
    namespace fs = std::filesystem;
    const fs::path copy =
        fs::temp_directory_path() / ("sarvelion-connect-" + std::to_string(::getpid()) + ".so");
    fs::copy_file(SARVELION_SERVER_MODULE, copy, fs::copy_options::overwrite_existing);
    module_ = new sys::Module();
    module_->Load(copy.string());
    fs::remove(copy);
  }

  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_TRUE(module_->IsLoaded()) << module_->Error();
    ServerCon->ConnectFunction = module_->Symbol<ConnectFunc>("Connect");
    ServerCon->CloseFunction = module_->Symbol<CloseFunc>("Close");
    ServerCon->SendFunction = module_->Symbol<SendMessageFunc>("SendMessage");
    ServerCon->Connected = false;
  }

  // The service's lines of one attempt, made as the supervisor makes it, off the UI thread.
  static std::vector<std::string> Attempt() {
    GundraLog->Entries.clear();
    testsupport::RunOffUiThread([] { ServerCon->Connect(""); });
    std::vector<std::string> lines;
    for (const auto& e : GundraLog->Entries)
      if (e->Source == "Sarvelion") lines.push_back(e->Message);
    return lines;
  }

  static sys::Module* module_;
};
sys::Module* ServiceModuleConnectTest::module_ = nullptr;

TEST_F(ServiceModuleConnectTest, AFailedConnectLogsEachLineOnceAndLeavesTheNextAttemptSilent) {
  // Answers whatever comes first, a web-socket request or a TLS client hello, with HTTP 400.
  peers::RawTcpPeer refusing([](peers::RawTcpPeer&, int fd) {
    char buffer[4096];
    if (::recv(fd, buffer, sizeof buffer, 0) > 0)
      peers::RawTcpPeer::WriteAll(
          fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  });
  ASSERT_NE(refusing.Port(), 0);
  const std::string timedOut = "Sarvelion connect failed. Check your internet connection";
  struct Case {
    std::string url, moduleText;
  };
  for (const Case& c : {Case{"ws://127.0.0.1:1/sarvelion", "refused"},
                        Case{refusing.Url("ws", "/sarvelion"), "400 Bad Request"},
                        Case{refusing.Url("wss", "/sarvelion"), "wrong version number"}}) {
    SCOPED_TRACE(c.url);
    auto ini = module_->Symbol<IniFunc>("Ini");
    ASSERT_TRUE(ini);
    ini(c.url.c_str(), "", &OnOpenServerCallback, &OnMessageServerCallback, &OnErrorServerCallback,
        &OnCloseServerCallback);
    ServerCon->FirstConnect = true;
    ServerCon->Reconnecting = false;

    auto lines = Attempt();
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Connecting to Sarvelion...");
    EXPECT_NE(lines[1].find(c.moduleText), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], timedOut);
    EXPECT_FALSE(ServerCon->Connected);

    // Nothing opened and nothing closed: the next attempt announces itself with neither line.
    const std::string moduleLine = lines[1];
    lines = Attempt();
    EXPECT_EQ(lines, (std::vector<std::string>{moduleLine, timedOut}));
    EXPECT_FALSE(ServerCon->Connected);
  }
}

}  // namespace
