// Blocking TCP client with optional TLS: buffered reads, whole writes, time-outs, shutdown from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "net/input_stream.h"

namespace net {

struct TcpOptions {
  // Covers the TCP connect and the TLS handshake, for each address of the host.
  std::chrono::milliseconds connectTimeout{10000};
  // Zero waits without limit.
  std::chrono::milliseconds readTimeout{0};
  std::chrono::milliseconds writeTimeout{30000};
};

// One connection. One thread reads while others write; writes are serialised inside. The
// connection ends for good on Shutdown, at the end of the stream or at the first failure.
class TcpClient : public InputStream {
 public:
  TcpClient();
  ~TcpClient() override;
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  // Opens the connection; with tls, TLS 1.2 or newer with server name indication, the peer's
  // certificate checked against the system's trust store (which SSL_CERT_FILE replaces or
  // extends) and its name against host. Returns the failure's text, nullopt on success.
  std::optional<std::string> Connect(const std::string& host, uint16_t port, bool tls,
                                     const TcpOptions& options = {});

  // Connected, and neither shut down nor ended.
  bool IsOpen() const { return open_.load(); }

  bool ReadExact(void* data, size_t size) override;
  // One byte; false when the connection ended or failed. Costs no system call while bytes are
  // buffered.
  bool ReadByte(uint8_t& byte) {
    if (begin_ < end_) {
      byte = static_cast<uint8_t>(buffer_[begin_++]);
      return true;
    }
    return ReadExact(&byte, 1);
  }
  // Whatever arrives next, at most size bytes; 0 when the connection ended or failed.
  size_t ReadSome(void* data, size_t size);
  // Why the last read failed (reader thread only).
  const std::string& ReadError() const override { return readError_; }
  // What was received and not read yet, without a system call (reader thread only).
  std::string_view Buffered() const { return {buffer_.get() + begin_, end_ - begin_}; }
  // Drops what was received and not read yet.
  void DiscardInput() { begin_ = end_ = 0; }
  // Applies to reads that start after the call; callable from any thread.
  void SetReadTimeout(std::chrono::milliseconds timeout) { readTimeoutMs_ = timeout.count(); }

  // Writes all of data; on failure returns false with the text in error when given.
  bool Write(std::string_view data, std::string* error = nullptr);

  // Ends the connection (with a TLS close notice when possible); callable from any thread, and
  // wakes a read or write that is waiting.
  void Shutdown();

 private:
  struct Tls;
  enum class Wait { Ready, TimedOut, Failed };

  bool ConnectAddress(const void* address, unsigned addressLength, std::string& error);
  // Installs the socket being connected (or -1 to take it back); false, nothing installed, when a
  // shutdown came first.
  bool Publish(int fd);
  std::optional<std::string> StartTls(const std::string& host, long long timeoutMs);
  // One read from the connection into data; 0 at the end or on failure (readError_ says which).
  size_t RawRead(char* data, size_t size);
  bool RawWrite(std::string_view data, std::string& error);
  Wait WaitFor(short events, long long timeoutMs);
  void MarkEnded() { open_ = false; }

  // Written by the connecting thread under stateMutex_, which Shutdown holds to read them.
  int fd_ = -1;
  std::unique_ptr<Tls> tls_;
  std::mutex stateMutex_;
  std::mutex tlsMutex_;  // the TLS session is used by one call at a time
  std::mutex writeMutex_;
  std::atomic<bool> open_{false};
  std::atomic<bool> shutdown_{false};
  std::atomic<long long> readTimeoutMs_{0};
  long long writeTimeoutMs_ = 30000;
  std::unique_ptr<char[]> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  std::string readError_;
};

}  // namespace net
