// The web-socket peers of ws_peer.js for a test process, on top of the shared peer process.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "support/peer_process.h"

namespace peers {

// ws_peer.js, started once per process at the first call; SSL_CERT_FILE then names the test
// authority. Servers: "ws", "wss", "untrusted" (certificate from an authority nobody trusts),
// "wrongname" (trusted authority, certificate for another name), "raw" and "io".
class NodePeer {
 public:
  static NodePeer& Instance();

  int Port(const std::string& name) const;
  // "ws://127.0.0.1:<port>" + path, or "wss://localhost:<port>" + path for the TLS servers.
  std::string Url(const std::string& name, const std::string& path) const;
  // The next event line that starts with "event " + prefix, skipping other lines; empty when
  // none came in time.
  std::string WaitForEvent(const std::string& prefix,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  NodePeer();
  std::unique_ptr<testsupport::PeerProcess> process_;
  std::map<std::string, int> ports_;
};

// A name no other connection of this process uses, to tell connections apart in peer events.
std::string UniqueId();

}  // namespace peers
