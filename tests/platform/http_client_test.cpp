// HTTP client against a local HTTPS peer: bodies, headers, cookies, redirects, trust.
#include "net/http_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

#include "support/peer_process.h"
#include "support/test_certs.h"

namespace {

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

TEST(FormEncode, EncodesReservedCharactersInFieldsAndValues) {
  EXPECT_EQ(net::FormEncode({{"email", "a+b&c=d%e@x.com"}, {"pass word", "ü"}}),
            "email=a%2Bb%26c%3Dd%25e%40x.com&pass%20word=%C3%BC");
}

}  // namespace
