// Starts ws_peer.js with the shared test certificates plus one for a name the client does not ask
// for, and reads its ports and events.
#include "peers/node_peer.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "support/test_certs.h"

namespace peers {
namespace {

// A certificate from the trusted test authority for elsewhere.test only.
std::pair<std::string, std::string> WrongNameCertificate(const testsupport::TestCerts& certs) {
  // The extension file and the new key, request and certificate are written into the shared
  // certificate directory next to the test authority.
  const std::string base = certs.dir + "/elsewhere";
  std::ofstream(base + ".ext") << "subjectAltName=DNS:elsewhere.test\n";
  const std::string quiet = " >/dev/null 2>&1";
  // The && chain runs the signing step only when the key and request were made. Signing uses
  // ca.key from that directory, so the certificate chains to the authority that is trusted in
  // tests.
  const bool made =
      std::system(("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "
                   "/CN=elsewhere.test -keyout " +
                   base + ".key -out " + base + ".csr" + quiet)
                      .c_str()) == 0 &&
      std::system(("openssl x509 -req -in " + base + ".csr -CA " + certs.caCert + " -CAkey " + certs.dir +
                   "/ca.key -CAcreateserial -days 2 -extfile " + base + ".ext -out " + base + ".pem" + quiet)
                      .c_str()) == 0;
  if (!made) throw std::runtime_error("openssl could not make the certificate for elsewhere.test");
  return {base + ".pem", base + ".key"};
}

}  // namespace

NodePeer& NodePeer::Instance(Servers servers) {
  // The function-local static is built once per process. It is started when no process exists yet,
  // or restarted when TLS is asked of a plain peer; a TLS peer is never restarted to go back to
  // plain.
  static NodePeer peer;
  if (!peer.process_ || (servers == Servers::WithTls && peer.servers_ == Servers::Plain)) peer.Start(servers);
  return peer;
}

void NodePeer::Start(Servers servers) {
  // The old process goes first and the old ports are cleared, so no stale port survives a restart.
  process_.reset();
  ports_.clear();
  servers_ = servers;
  std::vector<std::string> args;
  if (servers == Servers::WithTls) {
    const auto& certs = testsupport::Certs();
    if (certs.dir.empty()) throw std::runtime_error("openssl could not make the test certificates");
    const auto [wrongCert, wrongKey] = WrongNameCertificate(certs);
    // The 1 overwrites any earlier value, so TLS clients in this process trust the test authority.
    setenv("SSL_CERT_FILE", certs.caCert.c_str(), 1);
    args = {"--cert",           certs.serverCert, "--key",        certs.serverKey,     "--other-cert",
            certs.rogueCert,    "--other-key",    certs.rogueKey, "--wrong-name-cert", wrongCert,
            "--wrong-name-key", wrongKey};
  }
  process_ = std::make_unique<testsupport::PeerProcess>("ws_peer.js", args);
  if (process_->Port() == 0) {
    throw std::runtime_error(
        "ws_peer.js did not start (is tests/peers/node_modules installed? npm ci there)");
  }
  // ports {"ws":1,"wss":2,...}: names and numbers only.
  const std::string line = process_->ReadLineStartingWith("ports ");
  // For example, with 'ports {"ws":1,"wss":2}', each quoted name is read up to its closing quote,
  // and atoi starts two characters later, past '":'. The search then jumps to the next ',' or '}'.
  // Once that gives npos, find from npos ends the loop.
  for (size_t at = line.find('"'); at != std::string::npos; at = line.find('"', at)) {
    const size_t end = line.find('"', at + 1);
    ports_[line.substr(at + 1, end - at - 1)] = std::atoi(line.c_str() + end + 2);
    at = line.find_first_of(",}", end);
  }
}

int NodePeer::Port(const std::string& name) const {
  auto it = ports_.find(name);
  if (it == ports_.end()) throw std::runtime_error("ws_peer.js has no server " + name);
  return it->second;
}

std::string NodePeer::Url(const std::string& name, const std::string& path) const {
  // The TLS servers are reached by the name localhost, the others by 127.0.0.1.
  const bool secure = name == "wss" || name == "untrusted" || name == "wrongname";
  return std::string(secure ? "wss://localhost:" : "ws://127.0.0.1:") + std::to_string(Port(name)) + path;
}

std::string NodePeer::WaitForEvent(const std::string& prefix, std::chrono::milliseconds timeout) {
  return process_->ReadLineStartingWith("event " + prefix, static_cast<int>(timeout.count()));
}

std::string UniqueId() {
  static std::atomic<int> next{0};
  // The pid keeps ids apart across test processes and the counter within one. For example, pid
  // 4321 gives "c4321x0", then "c4321x1".
  return "c" + std::to_string(getpid()) + "x" + std::to_string(next++);
}

}  // namespace peers
