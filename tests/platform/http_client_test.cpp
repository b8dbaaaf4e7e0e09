// HTTP client against a local HTTPS peer: bodies, headers, cookies, redirects, trust.
#include "net/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <curl/curl.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "concurrency/event.h"
#include "concurrency/pool.h"
#include "net/curl_library.h"
#include "peers/raw_tcp_peer.h"
#include "support/peer_process.h"
#include "support/pump.h"
#include "support/test_certs.h"

namespace {

// Blocks that libcurl holds, counted while a test has libcurl allocate through these.
std::atomic<long> g_curlBlocks{0};
void* CountedMalloc(size_t size) {
  void* p = std::malloc(size);
  if (p) ++g_curlBlocks;
  return p;
}
void CountedFree(void* p) {
  if (p) --g_curlBlocks;
  std::free(p);
}
void* CountedRealloc(void* p, size_t size) {
  void* q = std::realloc(p, size);
  if (!p && q) ++g_curlBlocks;
  return q;
}
char* CountedStrdup(const char* text) {
  char* copy = ::strdup(text);
  if (copy) ++g_curlBlocks;
  return copy;
}
void* CountedCalloc(size_t count, size_t size) {
  void* p = std::calloc(count, size);
  if (p) ++g_curlBlocks;
  return p;
}

// libcurl allocates through the counting functions for the scope's life. The global state is
// set up again around it, so clients made before it (which would free through the plain
// functions) must be gone.
struct CountedCurl {
  CountedCurl() {
    curl_global_cleanup();
    ok = curl_global_init_mem(CURL_GLOBAL_DEFAULT, CountedMalloc, CountedFree, CountedRealloc, CountedStrdup,
                              CountedCalloc) == CURLE_OK;
  }
  ~CountedCurl() {
    curl_global_cleanup();
    curl_global_init(CURL_GLOBAL_DEFAULT);
  }
  bool ok = false;
};

class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto& certs = testsupport::Certs();
    ASSERT_FALSE(certs.dir.empty()) << "openssl could not make the test certificates";
    setenv("SSL_CERT_FILE", certs.caCert.c_str(), 1);
    trusted_ = new testsupport::PeerProcess("https_echo.js", {certs.serverCert, certs.serverKey});
    rogue_ = new testsupport::PeerProcess("https_echo.js", {certs.rogueCert, certs.rogueKey});
    ASSERT_NE(trusted_->Port(), 0);
    ASSERT_NE(rogue_->Port(), 0);
  }
  static void TearDownTestSuite() {
    delete trusted_;
    delete rogue_;
    unsetenv("SSL_CERT_FILE");
  }
  static std::string Url(testsupport::PeerProcess* p, const std::string& path,
                         const char* host = "localhost") {
    return "https://" + std::string(host) + ":" + std::to_string(p->Port()) + path;
  }
  static testsupport::PeerProcess* trusted_;
  static testsupport::PeerProcess* rogue_;
};
testsupport::PeerProcess* HttpClientTest::trusted_ = nullptr;
testsupport::PeerProcess* HttpClientTest::rogue_ = nullptr;

TEST_F(HttpClientTest, PostsBodyAndHeadersAndReadsTheReply) {
  net::HttpClient client;
  net::HttpRequest req;
  req.Method = "POST";
  req.Url = Url(trusted_, "/echo");
  req.Headers = {{"Content-Type", "application/json"}, {"X-Test", "yes"}};
  req.Body = R"({"a":"it's"})";
  auto res = client.Perform(req);
  ASSERT_EQ(res.Status, 200) << res.Error;
  auto echo = nlohmann::json::parse(res.Body);
  EXPECT_EQ(echo["method"], "POST");
  EXPECT_EQ(echo["body"], req.Body);
  EXPECT_EQ(echo["headers"]["x-test"], "yes");
  EXPECT_EQ(res.Header("content-type"), "application/json");
}

TEST_F(HttpClientTest, KeepsCookiesAndFollowsRedirectsWhenAsked) {
  net::HttpClient client;
  client.SetKeepCookies(true);
  client.SetFollowRedirects(true);
  ASSERT_EQ(client.Perform({"GET", Url(trusted_, "/set-cookie"), {}, {}}).Status, 200);
  auto res = client.Perform({"GET", Url(trusted_, "/redirect"), {}, {}});
  ASSERT_EQ(res.Status, 200) << res.Error;
  EXPECT_EQ(nlohmann::json::parse(res.Body)["headers"]["cookie"], "session=abc123");

  net::HttpClient plain;
  auto noFollow = plain.Perform({"GET", Url(trusted_, "/redirect"), {}, {}});
  EXPECT_EQ(noFollow.Status, 302);
}

TEST_F(HttpClientTest, KeepsCookiesWithoutHoldingMoreMemoryForEachRequest) {
  CountedCurl counted;
  ASSERT_TRUE(counted.ok);
  net::HttpClient client;
  client.SetKeepCookies(true);
  ASSERT_EQ(client.Perform({"GET", Url(trusted_, "/set-cookie"), {}, {}}).Status, 200);
  ASSERT_EQ(client.Perform({"GET", Url(trusted_, "/echo"), {}, {}}).Status, 200);
  const long held = g_curlBlocks;
  // The client's libcurl is the one set up above, so its blocks are counted.
  ASSERT_GT(held, 0);
  for (int i = 0; i < 20; ++i) {
    auto res = client.Perform({"GET", Url(trusted_, "/echo"), {}, {}});
    ASSERT_EQ(res.Status, 200) << res.Error;
    ASSERT_EQ(nlohmann::json::parse(res.Body)["headers"]["cookie"], "session=abc123");
  }
  EXPECT_EQ(g_curlBlocks - held, 0);

  // Switched off, the client forgets the cookies it kept.
  client.SetKeepCookies(false);
  auto res = client.Perform({"GET", Url(trusted_, "/echo"), {}, {}});
  ASSERT_EQ(res.Status, 200) << res.Error;
  EXPECT_FALSE(nlohmann::json::parse(res.Body)["headers"].contains("cookie"));
}

TEST_F(HttpClientTest, NeverFollowsARedirectFromHttpsToPlainHttp) {
  // A plain listener that would see the posted form if the client followed.
  peers::RawTcpPeer plain([](peers::RawTcpPeer& peer, int fd) {
    peer.ReadUntil(fd, "secret");
    peers::RawTcpPeer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  });
  ASSERT_NE(plain.Port(), 0);
  const std::string form = net::FormEncode({{"email", "trader@example.com"}, {"password", "secret"}});
  net::HttpClient client;
  client.SetFollowRedirects(true);
  client.SetKeepCookies(true);
  const auto post = [&](const std::string& to) {
    return client.Perform({"POST",
                           Url(trusted_, "/redirect307?to=" + net::UrlEncode(to)),
                           {{"Content-Type", "application/x-www-form-urlencoded"}},
                           form});
  };

  auto refused = post(plain.Url("http", "/sign-in"));
  EXPECT_EQ(refused.Status, 0);
  EXPECT_EQ(refused.Error, "Redirect from https to an address without https refused");
  EXPECT_EQ(plain.Connections(), 0);
  EXPECT_EQ(plain.Received(), "");

  // An https hop is followed, and a 307 carries the form on.
  auto followed = post(Url(trusted_, "/echo"));
  ASSERT_EQ(followed.Status, 200) << followed.Error;
  EXPECT_EQ(nlohmann::json::parse(followed.Body)["body"], form);
}

TEST_F(HttpClientTest, RefusesABodyLongerThanTheLimit) {
  net::HttpClient client;
  client.SetReadTimeout(std::chrono::seconds(5));
  const std::string refusal =
      "Reply body longer than " + std::to_string(net::kMaxHttpBodyBytes) + " bytes refused";

  auto endless = client.Perform({"GET", Url(trusted_, "/endless"), {}, {}});
  EXPECT_EQ(endless.Status, 0);
  EXPECT_EQ(endless.Error, refusal);
  EXPECT_TRUE(endless.Body.empty());
  const std::string stopped = trusted_->ReadLineStartingWith("event endless");
  ASSERT_FALSE(stopped.empty());
  // What the peer managed to send before the client hung up: the limit and what the socket
  // buffers held.
  EXPECT_LT(std::stoull(stopped.substr(std::strlen("event endless "))), 2 * net::kMaxHttpBodyBytes);

  // A body announced longer is refused before it is read.
  auto announced = client.Perform(
      {"GET", Url(trusted_, "/announced?bytes=" + std::to_string(net::kMaxHttpBodyBytes + 1)), {}, {}});
  EXPECT_EQ(announced.Status, 0);
  EXPECT_EQ(announced.Error, refusal);
}

TEST_F(HttpClientTest, ErrorStatusComesBackWithItsBody) {
  net::HttpClient client;
  auto res = client.Perform({"GET", Url(trusted_, "/status/422"), {}, {}});
  EXPECT_EQ(res.Status, 422);
  EXPECT_EQ(res.Body, "status body");
}

TEST_F(HttpClientTest, RefusesUntrustedCertificate) {
  net::HttpClient client;
  auto untrusted = client.Perform({"GET", Url(rogue_, "/echo"), {}, {}});
  EXPECT_EQ(untrusted.Status, 0);
  EXPECT_FALSE(untrusted.Error.empty());
  EXPECT_TRUE(untrusted.Body.empty());
}

TEST(CurlLibrary, ALibraryThatCannotBeHadFailsEveryRequestWithTheReason) {
  struct Case {
    const char* soname;
    const char* reason;  // what the loader's error names
  };
  const Case cases[] = {
      {"libsarvelion-no-such-curl.so.4", "libsarvelion-no-such-curl.so.4"},
      // A library that opens but has none of libcurl's functions.
      {"libm.so.6", "curl_global_init"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.soname);
    const net::CurlLibrary missing = net::LoadCurl(c.soname);
    ASSERT_FALSE(missing.Loaded());
    EXPECT_THAT(missing.Error, ::testing::StartsWith("libcurl could not be loaded: "));
    EXPECT_THAT(missing.Error, ::testing::HasSubstr(c.reason));
    EXPECT_EQ(missing.easy_init, nullptr);

    net::HttpClient client(missing);
    client.SetKeepCookies(true);
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto res = client.Perform({"POST", "https://localhost:1/echo", {{"X-Test", "yes"}}, "body"});
      EXPECT_EQ(res.Status, 0);
      EXPECT_EQ(res.Error, missing.Error);
      EXPECT_TRUE(res.Body.empty());
    }
  }
}

TEST(FormEncode, EncodesReservedCharactersInFieldsAndValues) {
  EXPECT_EQ(net::FormEncode({{"email", "a+b&c=d%e@x.com"}, {"pass word", "ü"}}),
            "email=a%2Bb%26c%3Dd%25e%40x.com&pass%20word=%C3%BC");
}

}  // namespace

// A task whose request waits for a peer that took it and says nothing holds up nothing that waits
// for the tasks at work (the exit's wait): no reply could reach a program that is closing.
TEST(HttpClientParking, ARequestWaitingForASilentPeerCountsAsParked) {
  concurrency::Event release;
  std::atomic<bool> asked{false};
  peers::RawTcpPeer silent([&](peers::RawTcpPeer& peer, int fd) {
    peer.ReadUntil(fd, "\r\n\r\n");
    asked = true;
    release.WaitFor(std::chrono::seconds(30));
  });
  ASSERT_NE(silent.Port(), 0);
  std::atomic<bool> answered{false};
  concurrency::RunTask([&] {
    net::HttpClient client;
    client.Perform({"GET", silent.Url("http", "/"), {}, {}});
    answered = true;
  });
  ASSERT_TRUE(testsupport::PumpUntil([&] { return asked.load(); }));
  EXPECT_TRUE(concurrency::WaitForTasksToFinishOrPark(std::chrono::seconds(5)));
  EXPECT_FALSE(answered);
  release.Set();
  EXPECT_TRUE(concurrency::WaitForTasks(std::chrono::seconds(10)));
  EXPECT_TRUE(answered);
}
