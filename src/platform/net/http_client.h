// HTTP client over libcurl: one handle per client, cookies kept for its life, TLS verified.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace net {

struct CurlLibrary;

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The longest reply body a client takes; a longer one is refused with an error. The largest
// reply here (the Quotex sign-in page) is well under 1 MiB.
inline constexpr size_t kMaxHttpBodyBytes = 16 * 1024 * 1024;

class HttpRequest {
 public:
  std::string Method = "GET";
  std::string Url;
  HttpHeaders Headers;
  std::string Body;
};

class HttpResponse {
 public:
  // 0 when no HTTP reply arrived (connect failure, TLS refused, time-out); Error says why.
  long Status = 0;
  std::string Body;
  std::string Error;
  std::string EffectiveUrl;
  HttpHeaders Headers;

  bool Received() const { return Status != 0; }
  std::string Header(const std::string& name) const;  // case-insensitive, last one wins
};

class HttpClient {
 public:
  // Over the process's libcurl, loaded by the first request made (docs/architecture.md).
  HttpClient();
  // Over the given entry points, which outlive the client.
  explicit HttpClient(const CurlLibrary& curl);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  void SetConnectTimeout(std::chrono::milliseconds timeout);
  // A reply that stalls (no byte) this long is abandoned.
  void SetReadTimeout(std::chrono::milliseconds timeout);
  // Redirects are followed between http and https addresses, except from https to plain http:
  // such a hop would send the request (a posted password, say) in clear text.
  void SetFollowRedirects(bool follow);
  // Cookies the server sets are kept in memory and sent back for the client's life; switching
  // them off again drops them.
  void SetKeepCookies(bool keep);
  void SetUserAgent(std::string agent);

  // Blocking; calls on one client are serialised. A body longer than kMaxHttpBodyBytes, a
  // redirect from https to http and a libcurl that could not be loaded end the call with Status 0
  // and the reason in Error.
  HttpResponse Perform(const HttpRequest& request);

 private:
  struct Handle;
  std::mutex mutex_;
  std::unique_ptr<Handle> handle_;
  std::chrono::milliseconds connectTimeout_{30000};
  std::chrono::milliseconds readTimeout_{30000};
  bool followRedirects_ = false;
  bool keepCookies_ = false;
  std::string userAgent_;
};

// application/x-www-form-urlencoded body of the fields, in order.
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields);
// Percent-encodes everything but unreserved characters (RFC 3986).
std::string UrlEncode(const std::string& text);

}  // namespace net
