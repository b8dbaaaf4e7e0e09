// The fake Quotex (tests/peers/fake_quotex.js) for the tests of the Quotex road: started with the
// trusted test certificate, it points SARVELION_QUOTEX_URL and the socket URL at itself.
#pragma once

#include <csignal>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "net/http_client.h"
#include "support/peer_process.h"
#include "support/test_certs.h"
#include "sys/settings.h"

namespace testsupport {

class FakeQuotex {
 public:
  // trusted false serves a certificate nobody trusts.
  explicit FakeQuotex(bool trusted = true)
      : peer_("fake_quotex.js", {trusted ? Certs().serverCert : Certs().rogueCert,
                                 trusted ? Certs().serverKey : Certs().rogueKey}) {
    setenv("SSL_CERT_FILE", Certs().caCert.c_str(), 1);
    setenv("SARVELION_QUOTEX_URL", Root().c_str(), 1);
    const std::string socket =
        "wss://localhost:" + std::to_string(Port()) + "/socket.io/?EIO=3&transport=websocket";
    setenv("SARVELION_QUOTEX_SOCKET_URL", socket.c_str(), 1);
    sys::ReloadSettings();
  }

  int Port() const { return peer_.Port(); }
  std::string Root() const { return "https://localhost:" + std::to_string(Port()); }

  // Merges settings into the site's configuration (see the peer's head comment).
  void Configure(const nlohmann::json& settings) { Control("/test/config", settings.dump()); }
  // Closes every open order and sends the closed-order list; returns the closed orders.
  nlohmann::json CloseOrders() { return nlohmann::json::parse(Control("/test/close", "")); }
  void DropSockets() { Control("/test/drop", ""); }
  // Stops the peer's process, its sockets open and silent, and lets it go on.
  void Freeze() const { peer_.Signal(SIGSTOP); }
  void Wake() const { peer_.Signal(SIGCONT); }
  nlohmann::json State() { return nlohmann::json::parse(Control("/test/state", "", "GET")); }

  // The next record the peer printed that starts with prefix ("GET ", "POST ", "SOCKET
  // orders/open"), without the prefix; empty when none came in time.
  std::string Next(const std::string& prefix, int timeoutMs = 5000) {
    const std::string line = peer_.ReadLineStartingWith(prefix, timeoutMs);
    return line.size() >= prefix.size() ? line.substr(prefix.size()) : std::string();
  }
  nlohmann::json NextJson(const std::string& prefix, int timeoutMs = 5000) {
    const std::string rest = Next(prefix, timeoutMs);
    return rest.empty() ? nlohmann::json() : nlohmann::json::parse(rest);
  }

 private:
  std::string Control(const std::string& path, const std::string& body, const std::string& method = "POST") {
    net::HttpClient client;
    return client.Perform({method, Root() + path, {{"Content-Type", "application/json"}}, body}).Body;
  }

  PeerProcess peer_;
};

}  // namespace testsupport
