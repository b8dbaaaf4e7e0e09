// The web-socket peers of ws_peer.js for a test process, on top of the shared peer process.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "support/peer_process.h"

namespace peers {

// ws_peer.js, started at the first call of a test process. Servers: "ws", "raw" and "io"; with
// TLS also "wss", "untrusted" (certificate from an authority nobody trusts) and "wrongname"
// (trusted authority, certificate for another name), and SSL_CERT_FILE names the test authority.
// Certificates take a while to make, so only tests that ask for TLS wait for them.
class NodePeer {
 public:
  enum class Servers { Plain, WithTls };
  static NodePeer& Instance(Servers servers = Servers::Plain);

  int Port(const std::string& name) const;
  // "ws://127.0.0.1:<port>" + path, or "wss://localhost:<port>" + path for the TLS servers.
  std::string Url(const std::string& name, const std::string& path) const;
  // The next event line that starts with "event " + prefix, skipping other lines; empty when
  // none came in time.
  std::string WaitForEvent(const std::string& prefix,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  NodePeer() = default;
  void Start(Servers servers);

  Servers servers_ = Servers::Plain;
  std::unique_ptr<testsupport::PeerProcess> process_;
  std::map<std::string, int> ports_;
};

// A name no other connection of this process uses, to tell connections apart in peer events.
std::string UniqueId();

}  // namespace peers
