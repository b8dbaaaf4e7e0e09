// Loopback TCP relays in front of a real peer: one that holds each connection until the test lets
// it through (a connect, and its TLS hand-shake, stays under way for as long as the test needs),
// and one that hands on every byte of the peer late (a peer behind a slow link).
#pragma once

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "peers/raw_tcp_peer.h"

namespace testsupport {

// A new connection to the loopback port; -1 when it was refused.
inline int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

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
    const int out = ConnectLoopback(target_);
    if (out < 0) return;
    Relay(fd, out);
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

// Everything the program sends goes on to the peer at once; everything the peer sends, its end of
// the connection too, reaches the program only `delay` after the peer sent it.
class LateTcpRelay {
 public:
  LateTcpRelay(int targetPort, std::chrono::milliseconds delay)
      : target_(targetPort),
        delay_(delay),
        peer_(std::make_unique<peers::RawTcpPeer>([this](peers::RawTcpPeer&, int fd) { Serve(fd); })) {}
  ~LateTcpRelay() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    due_.notify_all();
    peer_.reset();
  }

  int Port() const { return peer_->Port(); }

 private:
  using Clock = std::chrono::steady_clock;
  // A piece of the peer's bytes and when it is handed on; an empty one is the peer's end.
  struct Late {
    Clock::time_point due;
    std::string bytes;
  };

  void Serve(int fd) {
    const int out = ConnectLoopback(target_);
    if (out < 0) return;
    std::deque<Late> late;
    bool programGone = false;
    // The program's bytes, at once; its end of the connection ends the peer's sending side.
    std::thread onward([&] {
      char buffer[16384];
      ssize_t n;
      while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        if (!peers::RawTcpPeer::WriteAll(out, std::string_view(buffer, static_cast<size_t>(n)))) break;
      ::shutdown(out, SHUT_WR);
      if (n < 0) {
        std::lock_guard lock(mutex_);
        programGone = true;
        due_.notify_all();
      }
    });
    // The peer's bytes, each stamped with the time it may go on.
    std::thread back([&] {
      char buffer[16384];
      ssize_t n;
      do {
        n = ::recv(out, buffer, sizeof buffer, 0);
        std::lock_guard lock(mutex_);
        late.push_back({Clock::now() + delay_, std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0)});
        due_.notify_all();
      } while (n > 0);
    });
    std::unique_lock lock(mutex_);
    for (;;) {
      due_.wait(lock, [&] { return stopping_ || programGone || !late.empty(); });
      if (stopping_ || programGone) break;
      const Late next = late.front();
      if (due_.wait_until(lock, next.due, [&] { return stopping_ || programGone; })) break;
      late.pop_front();
      lock.unlock();
      const bool ended = next.bytes.empty();
      if (ended) ::shutdown(fd, SHUT_WR);
      const bool written = ended || peers::RawTcpPeer::WriteAll(fd, next.bytes);
      lock.lock();
      if (ended || !written) break;
    }
    lock.unlock();
    ::shutdown(fd, SHUT_RDWR);
    ::shutdown(out, SHUT_RDWR);
    onward.join();
    back.join();
    ::close(out);
  }

  int target_;
  std::chrono::milliseconds delay_;
  std::mutex mutex_;
  std::condition_variable due_;
  bool stopping_ = false;
  std::unique_ptr<peers::RawTcpPeer> peer_;
};

}  // namespace testsupport
