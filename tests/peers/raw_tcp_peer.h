// A loopback TCP listener for peers that break a protocol in ways no server library will (a
// hand-shake refused with a plain HTTP status, a frame that claims 2^62 bytes): each accepted
// connection is served by a handler on a thread of its own.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace peers {

class RawTcpPeer {
 public:
  // Serves one connection; the peer closes it when the handler returns.
  using Handler = std::function<void(RawTcpPeer& peer, int fd)>;

  explicit RawTcpPeer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  ~RawTcpPeer() {
    stopping_ = true;
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : served_) t.join();
    if (listener_ >= 0) ::close(listener_);
  }
  RawTcpPeer(const RawTcpPeer&) = delete;
  RawTcpPeer& operator=(const RawTcpPeer&) = delete;

  // 0 when the listener could not be set up.
  int Port() const { return port_; }
  std::string Url(const std::string& scheme, const std::string& path) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  int Connections() const { return connections_; }
  // Everything the handlers read through ReadUntil, all connections together.
  std::string Received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  // Reads until the data ends with end, the peer goes away or limit bytes came; returns them.
  std::string ReadUntil(int fd, std::string_view end, size_t limit = 64 * 1024) {
    std::string data;
    char byte = 0;
    while (data.size() < limit && ::recv(fd, &byte, 1, 0) == 1) {
      data.push_back(byte);
      if (data.size() >= end.size() && data.compare(data.size() - end.size(), end.size(), end) == 0) break;
    }
    std::lock_guard lock(mutex_);
    received_ += data;
    return data;
  }
  // False once the other side has gone away.
  static bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
      const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

 private:
  void AcceptLoop() {
    while (!stopping_) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      ++connections_;
      std::lock_guard lock(mutex_);
      open_.push_back(fd);
      served_.emplace_back([this, fd] {
        handler_(*this, fd);
        std::lock_guard lock(mutex_);
        std::erase(open_, fd);
        ::close(fd);
      });
    }
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<int> open_;
  std::string received_;
  std::thread acceptor_;
  std::vector<std::thread> served_;
};

}  // namespace peers
