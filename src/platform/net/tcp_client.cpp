// TCP and TLS connections over non-blocking sockets and poll, so that time-outs and a shutdown
// from another thread can end any wait.
#include "net/tcp_client.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "loader/openssl_library.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace net {
namespace {

using loader::Crypto;
using loader::Ssl;
using loader::SslLibrary;

// Reads of at least this size bypass the buffer in ReadExact.
constexpr size_t kBufferSize = 64 * 1024;

// Why a connect that a shutdown ended failed, as a read after a shutdown says.
constexpr char kClosedText[] = "Connection closed";

using Clock = std::chrono::steady_clock;

struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { Ssl().SSL_CTX_free(ctx); }
};
struct SslFree {
  void operator()(SSL* ssl) const { Ssl().SSL_free(ssl); }
};
struct AddrInfoFree {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

// Closes a descriptor unless it was released to its owner.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int Get() const { return fd_; }
  // Ownership passes to the caller, and the destructor then closes nothing.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string ErrnoText(int error) {
  return std::strerror(error);
}

// The text of OpenSSL's oldest queued error, or fallback when the queue is empty.
std::string OpenSslErrorText(const std::string& fallback) {
  // The queue is cleared after taking the oldest entry, so a later failure does not report
  // leftovers from this one.
  unsigned long code = Crypto().ERR_get_error();
  if (code == 0) return fallback;
  char text[256];
  Crypto().ERR_error_string_n(code, text, sizeof text);
  Crypto().ERR_clear_error();
  return text;
}

int BioFd(BIO* bio) {
  return static_cast<int>(reinterpret_cast<intptr_t>(Crypto().BIO_get_data(bio)));
}

// Socket BIO that writes with MSG_NOSIGNAL: a peer that went away must give an error, not a
// SIGPIPE that ends the process.
int BioWrite(BIO* bio, const char* data, int size) {
  // Stale retry flags from an earlier call are cleared first. EAGAIN or EINTR then sets the retry
  // flags, so SSL_get_error reports WANT_WRITE instead of a fatal error.
  Crypto().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
  ssize_t n = ::send(BioFd(bio), data, static_cast<size_t>(size), MSG_NOSIGNAL);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    Crypto().BIO_set_flags(bio, BIO_FLAGS_WRITE | BIO_FLAGS_SHOULD_RETRY);
  return static_cast<int>(n);
}

int BioRead(BIO* bio, char* data, int size) {
  Crypto().BIO_clear_flags(bio, BIO_FLAGS_RWS | BIO_FLAGS_SHOULD_RETRY);
  ssize_t n = ::recv(BioFd(bio), data, static_cast<size_t>(size), 0);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    Crypto().BIO_set_flags(bio, BIO_FLAGS_READ | BIO_FLAGS_SHOULD_RETRY);
  // A zero-byte recv marks end of stream, which BioCtrl reports for BIO_CTRL_EOF.
  if (n == 0) Crypto().BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
  return static_cast<int>(n);
}

int BioPuts(BIO* bio, const char* text) {
  return BioWrite(bio, text, static_cast<int>(std::strlen(text)));
}

// Writes go straight to send, so a flush has nothing to do; unknown commands answer 0.
long BioCtrl(BIO* bio, int command, long, void*) {
  switch (command) {
    case BIO_CTRL_FLUSH:
    case BIO_CTRL_DUP:
      return 1;
    case BIO_CTRL_EOF:
      return Crypto().BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0;
    default:
      return 0;
  }
}

int BioCreate(BIO* bio) {
  Crypto().BIO_set_init(bio, 1);
  return 1;
}

const BIO_METHOD* NoSignalSocketMethod() {
  // Built once on first use, with the thread-safe initialisation of a function-local static, and
  // never freed, so every connection shares one method table.
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = Crypto().BIO_meth_new(
        Crypto().BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "socket without SIGPIPE");
    Crypto().BIO_meth_set_write(m, BioWrite);
    Crypto().BIO_meth_set_read(m, BioRead);
    Crypto().BIO_meth_set_puts(m, BioPuts);
    Crypto().BIO_meth_set_ctrl(m, BioCtrl);
    Crypto().BIO_meth_set_create(m, BioCreate);
#if defined(__SANITIZE_ADDRESS__)
    // Kept for good: connections on other threads may use it until the process ends. A module
    // that carries this code leaves it behind when it is unloaded, and says so to the leak check.
    __lsan_ignore_object(m);
#endif
    return m;
  }();
  return method;
}

bool IsIpAddress(const std::string& host) {
  in6_addr address;
  return inet_pton(AF_INET, host.c_str(), &address) == 1 || inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// Clamped at 0 once the deadline has passed; callers raise that to 1 ms before waiting.
long long RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? left : 0;
}

}  // namespace

struct TcpClient::Tls {
  std::unique_ptr<SSL_CTX, SslCtxFree> ctx;
  std::unique_ptr<SSL, SslFree> ssl;
  bool established = false;
};

TcpClient::TcpClient() : buffer_(new char[kBufferSize]) {}

// The TLS session, which frees its BIO on that descriptor, is released before the descriptor is
// closed.
TcpClient::~TcpClient() {
  tls_.reset();
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> TcpClient::Connect(const std::string& host, uint16_t port, bool tls,
                                              const TcpOptions& options) {
  if (fd_ >= 0) return std::string("The connection was already opened");
  // A client connects once: a second call is refused while a socket is installed, and a failed
  // call leaves fd_ at -1.
  readTimeoutMs_ = options.readTimeout.count();
  writeTimeoutMs_ = options.writeTimeout.count();
  // One deadline for the whole call, computed before the loop, so every address's TCP connect and
  // the TLS handshake draw on the same budget; the name lookup itself is not bounded by it.
  const auto deadline = Clock::now() + options.connectTimeout;

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
    return "Cannot resolve " + host + ": " + gai_strerror(rc);
  }
  std::unique_ptr<addrinfo, AddrInfoFree> addresses(found);

  std::string error = "No address for " + host;
  for (addrinfo* a = addresses.get(); a; a = a->ai_next) {
    // Non-blocking, so connect returns EINPROGRESS and the wait goes through poll, where a
    // time-out or a shutdown of the socket can end it.
    UniqueFd fd(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (fd.Get() < 0) {
      error = "Cannot open a socket: " + ErrnoText(errno);
      continue;
    }
    // A shutdown before this point (the name lookup, an earlier address) ends the connect here;
    // one after it shuts this socket down, which wakes the waits below.
    if (!Publish(fd.Get())) return std::string(kClosedText);
    // Works on fd_ rather than fd, because fd_ is the published copy that Shutdown may shut down
    // at any moment.
    const bool connected = [&] {
      if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0) return true;
      if (errno != EINPROGRESS) {
        error = "Cannot connect to " + host + ":" + service + ": " + ErrnoText(errno);
        return false;
      }
      // WaitFor treats 0 as no limit, so an expired deadline is raised to 1 ms: the poll then
      // times out almost at once instead of waiting forever.
      Wait wait = WaitFor(POLLOUT, std::max<long long>(RemainingMs(deadline), 1));
      int soError = 0;
      socklen_t length = sizeof soError;
      if (wait == Wait::TimedOut) {
        error = "Connect to " + host + ":" + service + " timed out";
        return false;
      }
      // poll reports writable both on success and on failure; SO_ERROR tells which, and a nonzero
      // value is used as the error text in preference to errno.
      if (wait == Wait::Failed || getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &length) != 0 ||
          soError != 0) {
        error = "Cannot connect to " + host + ":" + service + ": " + ErrnoText(soError ? soError : errno);
        return false;
      }
      return true;
    }();
    if (!connected) {
      // Taken back before the descriptor is closed, so a shutdown never reaches a reused one.
      Publish(-1);
      if (shutdown_) return std::string(kClosedText);
      continue;
    }
    // Ownership passes to fd_; without the release the UniqueFd would close the connected socket
    // at the end of the loop body.
    fd.Release();
    error.clear();
    break;
  }
  // Every address failed; error holds the last address's failure, or the "No address" text when
  // the lookup gave none.
  if (fd_ < 0) return error;

  int one = 1;
  // Small writes such as single frames go out at once instead of being held back for coalescing; a
  // failure to set it is ignored.
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (tls) {
    if (auto tlsError = StartTls(host, RemainingMs(deadline)); tlsError) {
      // The descriptor is copied and taken back before it is closed, so a concurrent Shutdown
      // never acts on a number the system may already have reused.
      const int fd = fd_;
      Publish(-1);
      ::close(fd);
      return shutdown_ ? std::string(kClosedText) : *tlsError;
    }
  }
  // A shutdown that landed after the socket was published has already shut it down; here the
  // socket and any TLS session are released and open_ stays false.
  std::lock_guard lock(stateMutex_);
  if (shutdown_) {
    tls_.reset();
    ::close(fd_);
    fd_ = -1;
    return std::string(kClosedText);
  }
  open_ = true;
  return std::nullopt;
}

// Installing a socket is refused once shutdown_ is set, but taking it back with -1 always
// succeeds, so the failure paths can unpublish unconditionally.
bool TcpClient::Publish(int fd) {
  std::lock_guard lock(stateMutex_);
  if (fd >= 0 && shutdown_) return false;
  fd_ = fd;
  return true;
}

std::optional<std::string> TcpClient::StartTls(const std::string& host, long long timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // OpenSSL is loaded by the first TLS connection, on its thread.
  const SslLibrary& libssl = Ssl();
  if (!libssl.Loaded()) return "TLS handshake with " + host + " failed: " + libssl.Error;
  const loader::CryptoLibrary& libcrypto = Crypto();
  if (!libcrypto.Loaded()) return "TLS handshake with " + host + " failed: " + libcrypto.Error;
  libcrypto.ERR_clear_error();
  auto tls = std::make_unique<Tls>();
  tls->ctx.reset(libssl.SSL_CTX_new(libssl.TLS_client_method()));
  if (!tls->ctx) return OpenSslErrorText("Cannot create a TLS context");
  SSL_CTX* ctx = tls->ctx.get();
  // Refuses any protocol older than TLS 1.2.
  libssl.SSL_CTX_ctrl(ctx, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
  // No callback, so a failed certificate check aborts the handshake rather than only being
  // recorded.
  libssl.SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  // SSL_CERT_FILE and SSL_CERT_DIR are honoured here.
  if (libssl.SSL_CTX_set_default_verify_paths(ctx) != 1)
    return OpenSslErrorText("Cannot load the trusted certificates");
  // SSL_write_ex may return after sending part of the data, and RawWrite retries with the rest,
  // from an advanced pointer, after a WANT_WRITE; both modes are needed for that retry pattern.
  libssl.SSL_CTX_ctrl(ctx, SSL_CTRL_MODE, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER,
                      nullptr);
  // The web-socket framing notices a cut stream; a missing close notice is an ordinary end here.
  libssl.SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);

  tls->ssl.reset(libssl.SSL_new(ctx));
  if (!tls->ssl) return OpenSslErrorText("Cannot create a TLS session");
  SSL* ssl = tls->ssl.get();
  // The custom BIO reads and writes fd_ directly; SSL_set_bio gives the one BIO to the session for
  // both directions, so freeing the session frees it.
  BIO* bio = libcrypto.BIO_new(NoSignalSocketMethod());
  if (!bio) return OpenSslErrorText("Cannot create a TLS socket");
  libcrypto.BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd_)));
  libssl.SSL_set_bio(ssl, bio, bio);
  // An IP address literal is matched against the certificate's IP entries; a name is sent as SNI
  // and matched against the certificate's host names.
  if (IsIpAddress(host)) {
    libcrypto.X509_VERIFY_PARAM_set1_ip_asc(libssl.SSL_get0_param(ssl), host.c_str());
  } else {
    libssl.SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                    const_cast<char*>(host.c_str()));
    libssl.SSL_set1_host(ssl, host.c_str());
  }

  for (;;) {
    const int rc = libssl.SSL_connect(ssl);
    if (rc == 1) break;
    const int error = libssl.SSL_get_error(ssl, rc);
    // A non-blocking handshake step needs the socket readable or writable; the wait uses the
    // remaining connect deadline, raised to 1 ms for the same reason as in Connect.
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      Wait wait = WaitFor(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT,
                          std::max<long long>(RemainingMs(deadline), 1));
      if (wait == Wait::TimedOut) return std::string("TLS handshake with " + host + " timed out");
      if (wait == Wait::Failed) return "TLS handshake with " + host + " failed: " + ErrnoText(errno);
      continue;
    }
    // The verify result is checked first, so a certificate rejection reports its specific reason
    // instead of a generic protocol error.
    const long verify = libssl.SSL_get_verify_result(ssl);
    if (verify != X509_V_OK) {
      return "TLS handshake with " + host + " failed: certificate verify failed (" +
             libcrypto.X509_verify_cert_error_string(verify) + ")";
    }
    return "TLS handshake with " + host + " failed: " +
           OpenSslErrorText(error == SSL_ERROR_SYSCALL ? "connection closed" : "protocol error");
  }
  tls->established = true;
  // Installed under stateMutex_, so Shutdown either sees no session or sees an established one it
  // can send a close notice on.
  std::lock_guard lock(stateMutex_);
  tls_ = std::move(tls);
  return std::nullopt;
}

// A timeoutMs of 0 or less waits without limit. After EINTR the poll restarts with the full
// timeout. A POLLHUP or POLLERR also counts as Ready; the read or write that follows reports the
// actual failure.
TcpClient::Wait TcpClient::WaitFor(short events, long long timeoutMs) {
  pollfd p{fd_, events, 0};
  for (;;) {
    int rc = ::poll(&p, 1, timeoutMs > 0 ? static_cast<int>(timeoutMs) : -1);
    if (rc > 0) return Wait::Ready;
    if (rc == 0) return Wait::TimedOut;
    if (errno != EINTR) return Wait::Failed;
  }
}

// Checks shutdown_ before each attempt, so a Shutdown issued while this thread is between waits
// still ends the read.
size_t TcpClient::RawRead(char* data, size_t size) {
  for (;;) {
    if (shutdown_) {
      readError_ = "Connection closed";
      return 0;
    }
    short waitFor = POLLIN;
    if (tls_) {
      // The session is shared with writer threads, so each OpenSSL call is made under tlsMutex_.
      // The lock is released before poll, so a writer is not blocked while the reader waits.
      std::unique_lock lock(tlsMutex_);
      // The error queue is emptied first, so SSL_get_error and OpenSslErrorText describe only this
      // call.
      Crypto().ERR_clear_error();
      size_t n = 0;
      const int rc = Ssl().SSL_read_ex(tls_->ssl.get(), data, size, &n);
      if (rc == 1) return n;
      const int error = Ssl().SSL_get_error(tls_->ssl.get(), rc);
      // A TLS read can need to send first, for example key-update traffic, so the wait is for
      // writability instead.
      if (error == SSL_ERROR_WANT_WRITE) {
        waitFor = POLLOUT;
      } else if (error != SSL_ERROR_WANT_READ) {
        // errno is saved before unlocking, since later calls may overwrite it.
        const int savedErrno = errno;
        lock.unlock();
        if (error == SSL_ERROR_ZERO_RETURN) {
          readError_ = "Connection closed by the peer";
        } else if (error == SSL_ERROR_SYSCALL) {
          // After a local Shutdown, a syscall failure is expected and reported as a plain close.
          readError_ = shutdown_ ? "Connection closed"
                                 : OpenSslErrorText(savedErrno ? ErrnoText(savedErrno)
                                                               : "Connection closed by the peer");
        } else {
          readError_ = OpenSslErrorText("TLS error");
        }
        MarkEnded();
        return 0;
      }
    } else {
      ssize_t n = ::recv(fd_, data, size, 0);
      if (n > 0) return static_cast<size_t>(n);
      if (n == 0) {
        readError_ = shutdown_ ? "Connection closed" : "Connection closed by the peer";
        MarkEnded();
        return 0;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        readError_ = shutdown_ ? "Connection closed" : ErrnoText(errno);
        MarkEnded();
        return 0;
      }
    }
    // The timeout is loaded anew for each wait, which is how SetReadTimeout from another thread
    // reaches a read that is already looping.
    Wait wait = WaitFor(waitFor, readTimeoutMs_.load());
    // A time-out does not mark the connection ended: open_ stays true and the caller may read
    // again.
    if (wait == Wait::TimedOut) {
      readError_ = "Read timed out";
      return 0;
    }
    if (wait == Wait::Failed) {
      readError_ = ErrnoText(errno);
      MarkEnded();
      return 0;
    }
  }
}

// Served from the buffer first. A remainder of 64 KiB or more is read straight into the caller's
// memory; a smaller remainder refills the buffer. For example, asking for 10 bytes with an empty
// buffer reads up to 65536 bytes and copies 10, leaving the rest for later calls.
bool TcpClient::ReadExact(void* data, size_t size) {
  char* out = static_cast<char*>(data);
  while (size > 0) {
    if (begin_ < end_) {
      const size_t n = std::min(size, end_ - begin_);
      std::memcpy(out, buffer_.get() + begin_, n);
      begin_ += n;
      out += n;
      size -= n;
      continue;
    }
    if (size >= kBufferSize) {
      const size_t n = RawRead(out, size);
      if (n == 0) return false;
      out += n;
      size -= n;
      continue;
    }
    const size_t n = RawRead(buffer_.get(), kBufferSize);
    if (n == 0) return false;
    // The buffer is only refilled once it is empty (begin_ == end_), so no unread bytes are
    // overwritten.
    begin_ = 0;
    end_ = n;
  }
  return true;
}

// Returns buffered bytes without touching the socket; only an empty buffer leads to a single
// RawRead into the caller's memory.
size_t TcpClient::ReadSome(void* data, size_t size) {
  if (size == 0) return 0;
  if (begin_ < end_) {
    const size_t n = std::min(size, end_ - begin_);
    std::memcpy(data, buffer_.get() + begin_, n);
    begin_ += n;
    return n;
  }
  return RawRead(static_cast<char*>(data), size);
}

// writeMutex_ keeps concurrent Write calls from interleaving their bytes on the stream.
bool TcpClient::Write(std::string_view data, std::string* error) {
  std::lock_guard writeLock(writeMutex_);
  std::string failure;
  if (!open_) {
    failure = "Not connected";
  } else if (!RawWrite(data, failure)) {
    // Part of a message may be out; the stream cannot be continued.
    Shutdown();
  }
  if (failure.empty()) return true;
  if (error) *error = failure;
  return false;
}

bool TcpClient::RawWrite(std::string_view data, std::string& error) {
  while (!data.empty()) {
    if (shutdown_) {
      error = "Connection closed";
      return false;
    }
    short waitFor = POLLOUT;
    if (tls_) {
      std::unique_lock lock(tlsMutex_);
      Crypto().ERR_clear_error();
      size_t n = 0;
      const int rc = Ssl().SSL_write_ex(tls_->ssl.get(), data.data(), data.size(), &n);
      if (rc == 1) {
        // With partial writes enabled, n may be less than the size; the loop sends the rest.
        data.remove_prefix(n);
        continue;
      }
      const int sslError = Ssl().SSL_get_error(tls_->ssl.get(), rc);
      // A TLS write can need to read first, for example during a key update, so the wait switches
      // to readability.
      if (sslError == SSL_ERROR_WANT_READ) {
        waitFor = POLLIN;
      } else if (sslError != SSL_ERROR_WANT_WRITE) {
        const int savedErrno = errno;
        error = OpenSslErrorText(savedErrno ? ErrnoText(savedErrno) : "TLS write failed");
        return false;
      }
    } else {
      ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n >= 0) {
        data.remove_prefix(static_cast<size_t>(n));
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        error = ErrnoText(errno);
        return false;
      }
    }
    // Unlike reads, the write timeout is fixed at Connect time.
    Wait wait = WaitFor(waitFor, writeTimeoutMs_);
    if (wait == Wait::TimedOut) {
      error = "Write timed out";
      return false;
    }
    if (wait == Wait::Failed) {
      error = ErrnoText(errno);
      return false;
    }
  }
  return true;
}

void TcpClient::Shutdown() {
  // Under the lock the connecting side takes to install or take back the socket and the TLS
  // session: either it sees the flag and gives up, or this sees its socket and shuts it down.
  std::lock_guard state(stateMutex_);
  // The exchange makes a second Shutdown a no-op. Without a socket, as during a name lookup, only
  // the flag is set, and Connect's next Publish sees it.
  if (shutdown_.exchange(true)) return;
  open_ = false;
  if (fd_ < 0) return;
  // A close notice is only attempted on a completed handshake, since a session that is still
  // handshaking has none to send.
  if (tls_ && tls_->established) {
    std::lock_guard lock(tlsMutex_);
    Crypto().ERR_clear_error();
    Ssl().SSL_shutdown(tls_->ssl.get());  // sends the close notice when the socket takes it at once
    Crypto().ERR_clear_error();
  }
  ::shutdown(fd_, SHUT_RDWR);
}

}  // namespace net
