// A loopback TCP relay that holds each connection until the test lets it through to the real
// peer: a connect (and its TLS hand-shake) stays under way for as long as the test needs.
#pragma once

#include <poll.h>

#include <atomic>
#include <memory>

#include "peers/raw_tcp_peer.h"

namespace testsupport {

class HeldTcpRelay {
 public:
  explicit HeldTcpRelay(int targetPort)
      : target_(targetPort),
        peer_(std::make_unique<peers::RawTcpPeer>([this](peers::RawTcpPeer&, int fd) { Serve(fd); })) {}
  ~HeldTcpRelay() {
    Release();
    peer_.reset();
  }

  int Port() const { return peer_->Port(); }
  int Connections() const { return peer_->Connections(); }
  // Lets the held connections and every later one through.
  void Release() { released_ = true; }

 private:
  void Serve(int fd) {
    while (!released_) {
      pollfd p{fd, POLLRDHUP, 0};
      if (::poll(&p, 1, 10) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
    }
    const int out = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(target_));
    if (::connect(out, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) Relay(fd, out);
    ::close(out);
  }
  static void Relay(int a, int b) {
    pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    char buffer[16384];
    while (::poll(p, 2, -1) > 0) {
      for (int i = 0; i < 2; ++i) {
        if (!p[i].revents) continue;
        const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
        if (n <= 0 || !peers::RawTcpPeer::WriteAll(p[1 - i].fd, std::string_view(buffer, n))) return;
      }
    }
  }

  int target_;
  std::atomic<bool> released_{false};
  std::unique_ptr<peers::RawTcpPeer> peer_;
};

}  // namespace testsupport
