// The fake makers' service (tests/peers/fake_service.js) seen from a test: its addresses, its
// script and what it received.
#pragma once

#include <csignal>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "support/peer_process.h"
#include "support/pump.h"
#include "support/test_certs.h"

namespace testsupport {

class FakeService {
 public:
  using Json = nlohmann::json;

  // Trusts the throw-away authority (SSL_CERT_FILE) and starts the peer with a certificate
  // signed by it, or, with untrusted, by an authority nobody trusts.
  explicit FakeService(bool untrusted = false)
      : peer_("fake_service.js", {untrusted ? Certs().rogueCert : Certs().serverCert,
                                  untrusted ? Certs().rogueKey : Certs().serverKey}) {
    setenv("SSL_CERT_FILE", Certs().caCert.c_str(), 1);
  }

  bool Started() const { return peer_.Port() != 0; }
  std::string BaseUrl() const { return "https://localhost:" + std::to_string(peer_.Port()) + "/"; }
  std::string SocketUrl() const { return "wss://localhost:" + std::to_string(peer_.Port()) + "/sarvelion"; }

  // Stops the peer's process (SIGSTOP): its sockets stay open and it neither reads nor writes;
  // Wake lets it go on (SIGCONT). Its controls cannot answer meanwhile.
  void Freeze() { peer_.Signal(SIGSTOP); }
  void Wake() { peer_.Signal(SIGCONT); }

  // Merges into the script: {"ws": {type: [replies]}, "rest": {"METHOD path": {status, body}}}.
  void Script(const Json& script) { Control("POST", "script", script); }
  void Reset() { Control("POST", "reset", Json::object()); }
  void Push(const Json& messages) { Control("POST", "push", messages); }
  void SetDown(bool down) { Control("POST", "down", {{"down", down}}); }
  // Refuses logins ("Not authorized" to requests before a login); false accepts them again and
  // closes every socket, as a restarted service would.
  void SetRefusingLogins(bool refuse) { Control("POST", "refuse", {{"refuse", refuse}}); }
  // Answers each request of a type given that many ms late: {"addopenorder": 9000}; Reset clears.
  void SetReplyDelays(const Json& delays) { Control("POST", "delay", delays); }
  // With live, "getopenorder" lists the orders whose open report the service kept and whose closed
  // report it has not, as they stand when the request arrives; Reset goes back to the script.
  void SetLiveOpenList(bool live) { Control("POST", "lists", {{"live", live}}); }
  // Ends the socket on each of the next n messages of a type as it arrives, keeping none of them:
  // {"addhistoryorder": 1}; Reset clears.
  void CutOn(const Json& cuts) { Control("POST", "cut", cuts); }
  // Delayed replies the service has not sent yet.
  int DelayedRepliesWaiting() { return Control("GET", "delay", {})["waiting"].get<int>(); }
  int OpenSockets() { return Control("GET", "clients", {})["open"].get<int>(); }

  // The texts received on the socket, and the REST requests as {method, path, body}.
  std::vector<std::string> SocketTexts() {
    return Control("GET", "received", {})["ws"].get<std::vector<std::string>>();
  }
  Json HttpRequests() { return Control("GET", "received", {})["http"]; }
  // The socket texts the service kept (none that it refused), in order.
  std::vector<std::string> RecordedTexts() {
    return Control("GET", "received", {})["recorded"].get<std::vector<std::string>>();
  }
  // Each socket text with the login its socket had when it came: {"login", "text"}, "login" empty
  // before an accepted login.
  Json SocketTextsWithLogins() { return Control("GET", "received", {})["logins"]; }
  // The parsed socket messages whose "Type" (or "type") is type.
  std::vector<Json> SocketMessages(const std::string& type) {
    std::vector<Json> found;
    for (const auto& text : SocketTexts()) {
      auto m = Json::parse(text);
      if (m.value("Type", m.value("type", "")) == type) found.push_back(m);
    }
    return found;
  }
  // Pumps the UI thread until count messages of that type arrived.
  bool WaitForSocketMessages(const std::string& type, size_t count,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    return PumpUntil([&] { return SocketMessages(type).size() >= count; }, timeout);
  }

 private:
  Json Control(const std::string& method, const std::string& path, const Json& body) {
    net::HttpRequest request;
    request.Method = method;
    request.Url = BaseUrl() + "__control/" + path;
    request.Headers = {{"Content-Type", "application/json"}};
    if (method == "POST") request.Body = body.dump();
    auto response = http_.Perform(request);
    EXPECT_EQ(response.Status, 200) << path << ": " << response.Error << response.Body;
    return response.Status == 200 ? Json::parse(response.Body) : Json::object();
  }

  PeerProcess peer_;
  net::HttpClient http_;
};

}  // namespace testsupport
