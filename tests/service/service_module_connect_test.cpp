// The service link over the built service module against services that never open: a refused
// port, a refused hand-shake and a refused TLS hand-shake each log the module's text and the
// connect time-out once, and the attempt after a failed one logs no connecting line.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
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

  // The service's lines of one attempt, made as the supervisor makes it, off the UI thread. The
  // module reports its refusal from its own thread, and a TLS refusal may come after the
  // connect's (shortened) wait is over when the machine is busy: the attempt waits for the
  // module's line, wherever it falls, so that no line of one attempt spills into the next.
  static std::vector<std::string> Attempt(const std::string& moduleText) {
    GundraLog->Entries.clear();
    testsupport::RunOffUiThread([] { ServerCon->Connect(""); });
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !ModuleLines(ServiceLines(), moduleText).empty(); },
                                       std::chrono::seconds(30)))
        << "no line with \"" << moduleText << "\"";
    return ServiceLines();
  }
  static std::vector<std::string> ServiceLines() {
    std::vector<std::string> lines;
    for (const auto& e : GundraLog->Entries)
      if (e->Source == "Sarvelion") lines.push_back(e->Message);
    return lines;
  }
  static std::vector<std::string> ModuleLines(const std::vector<std::string>& lines,
                                              const std::string& moduleText) {
    std::vector<std::string> found;
    for (const auto& line : lines)
      if (line.find(moduleText) != std::string::npos) found.push_back(line);
    return found;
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

    // The connecting line comes first; the module's line and the time-out follow in the order
    // the module's thread and the connect's wait happen to end.
    auto lines = Attempt(c.moduleText);
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Connecting to Sarvelion...");
    const auto moduleLines = ModuleLines(lines, c.moduleText);
    ASSERT_EQ(moduleLines.size(), 1u) << ::testing::PrintToString(lines);
    const std::string moduleLine = moduleLines[0];
    EXPECT_EQ(std::count(lines.begin(), lines.end(), timedOut), 1) << ::testing::PrintToString(lines);
    EXPECT_FALSE(ServerCon->Connected);

    // Nothing opened and nothing closed: the next attempt announces itself with neither line.
    lines = Attempt(c.moduleText);
    std::sort(lines.begin(), lines.end());
    auto expected = std::vector<std::string>{moduleLine, timedOut};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(ServerCon->Connected);
  }
}

}  // namespace
