// HTTP client over libcurl's easy interface.
#include "net/http_client.h"

#include "concurrency/pool.h"
#include "net/curl_library.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace net {
namespace {

// The body read so far; a reply that grows past the limit ends the transfer.
struct BodySink {
  std::string* body = nullptr;
  bool tooLarge = false;
};

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  if (sink->body->size() + size * count > kMaxHttpBodyBytes) {
    sink->tooLarge = true;
    return 0;  // libcurl ends the transfer with a write error
  }
  sink->body->append(data, size * count);
  return size * count;
}

size_t AppendHeader(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<HttpHeaders*>(user);
  std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    headers->clear();  // a new reply after a redirect starts a new header set
    return size * count;
  }
  auto colon = line.find(':');
  if (colon == std::string::npos) return size * count;
  std::string value = line.substr(colon + 1);
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  value.erase(value.begin(), std::find_if(value.begin(), value.end(), notSpace));
  value.erase(std::find_if(value.rbegin(), value.rend(), notSpace).base(), value.end());
  headers->emplace_back(line.substr(0, colon), value);
  return size * count;
}

bool IEquals(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return IEquals(text.substr(0, prefix.size()), prefix);
}

}  // namespace

struct HttpClient::Handle {
  explicit Handle(const CurlLibrary* given) : curl(given) {}

  // Null until the first request for a client over the process's libcurl: loading it is left to
  // that request's thread, not to whoever makes the client (the process objects, before main).
  const CurlLibrary* curl;
  // The kept cookies live in a share of their own, so that the handle's list of cookie files can
  // be emptied after each request without losing them: curl_easy_reset drops that list without
  // freeing it. Declared before the easy handle, so the handle lets go of it first.
  std::unique_ptr<CURLSH, decltype(CurlLibrary::share_cleanup)> cookies{nullptr, nullptr};
  std::unique_ptr<CURL, decltype(CurlLibrary::easy_cleanup)> easy{nullptr, nullptr};

  // Makes the easy handle on first use; empty when it is there, else why it is not.
  std::string Open() {
    if (!curl) curl = &Curl();
    if (!curl->Loaded()) return curl->Error;
    if (!easy) easy = {curl->easy_init(), curl->easy_cleanup};
    return easy ? std::string() : "HTTP client could not be initialised";
  }

  // Attaches the cookie store to the next request, made on first use; without keep the store
  // is dropped. False when the store could not be made.
  bool UseCookies(bool keep) {
    CURL* c = easy.get();
    if (!keep) {
      if (cookies) curl->easy_setopt(c, CURLOPT_SHARE, nullptr);
      cookies.reset();
      return true;
    }
    if (!cookies) {
      cookies = {curl->share_init(), curl->share_cleanup};
      if (!cookies ||
          curl->share_setopt(cookies.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) != CURLSHE_OK) {
        cookies.reset();
        return false;
      }
    }
    curl->easy_setopt(c, CURLOPT_SHARE, cookies.get());
    // An empty file name switches the cookie engine on; Perform empties the list it goes into
    // after the request, and the store keeps the cookies.
    curl->easy_setopt(c, CURLOPT_COOKIEFILE, "");
    return true;
  }
};

std::string HttpResponse::Header(const std::string& name) const {
  std::string found;
  for (const auto& [key, value] : Headers)
    if (IEquals(key, name)) found = value;
  return found;
}

HttpClient::HttpClient() : handle_(std::make_unique<Handle>(nullptr)) {}

HttpClient::HttpClient(const CurlLibrary& curl) : handle_(std::make_unique<Handle>(&curl)) {}

HttpClient::~HttpClient() = default;

void HttpClient::SetConnectTimeout(std::chrono::milliseconds t) {
  std::lock_guard lock(mutex_);
  connectTimeout_ = t;
}
void HttpClient::SetReadTimeout(std::chrono::milliseconds t) {
  std::lock_guard lock(mutex_);
  readTimeout_ = t;
}
void HttpClient::SetFollowRedirects(bool follow) {
  std::lock_guard lock(mutex_);
  followRedirects_ = follow;
}
void HttpClient::SetKeepCookies(bool keep) {
  std::lock_guard lock(mutex_);
  keepCookies_ = keep;
}
void HttpClient::SetUserAgent(std::string agent) {
  std::lock_guard lock(mutex_);
  userAgent_ = std::move(agent);
}

HttpResponse HttpClient::Perform(const HttpRequest& request) {
  std::lock_guard lock(mutex_);
  HttpResponse response;
  if (std::string error = handle_->Open(); !error.empty()) {
    response.Error = std::move(error);
    return response;
  }
  const CurlLibrary& curl = *handle_->curl;
  CURL* c = handle_->easy.get();
  // Reset clears the options of the previous call but keeps the connections.
  curl.easy_reset(c);
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl.easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
  curl.easy_setopt(c, CURLOPT_URL, request.Url.c_str());
  curl.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // From an https address only https redirects are followed; a request that began in clear
  // text may move on to https.
  const bool secure = StartsWithNoCase(request.Url, "https:");
  curl.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
  curl.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl.easy_setopt(c, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (const char* extra = std::getenv("SSL_CERT_FILE"); extra && *extra) {
    // Adds the given authorities to the system store rather than replacing it.
    curl.easy_setopt(c, CURLOPT_CAINFO, extra);
    curl.easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs");
  }
  curl.easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout_.count()));
  curl.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(readTimeout_.count() / 1000)));
  curl.easy_setopt(c, CURLOPT_FOLLOWLOCATION, followRedirects_ ? 1L : 0L);
  curl.easy_setopt(c, CURLOPT_MAXREDIRS, 20L);
  if (!userAgent_.empty()) curl.easy_setopt(c, CURLOPT_USERAGENT, userAgent_.c_str());

  std::unique_ptr<curl_slist, decltype(CurlLibrary::slist_free_all)> headers{nullptr, curl.slist_free_all};
  for (const auto& [name, value] : request.Headers) {
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* appended = curl.slist_append(headers.get(), line.c_str());
    if (!appended) {
      response.Error = "Out of memory building the request headers";
      return response;
    }
    headers.release();
    headers.reset(appended);
  }
  if (headers) curl.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

  if (request.Method == "GET") {
    curl.easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    if (request.Method == "POST") {
      curl.easy_setopt(c, CURLOPT_POST, 1L);
    } else {
      curl.easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.Method.c_str());
    }
    curl.easy_setopt(c, CURLOPT_POSTFIELDS, request.Body.data());
    curl.easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
  }
  BodySink body{&response.Body};
  curl.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxHttpBodyBytes));
  curl.easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendBody);
  curl.easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl.easy_setopt(c, CURLOPT_HEADERFUNCTION, AppendHeader);
  curl.easy_setopt(c, CURLOPT_HEADERDATA, &response.Headers);

  if (!handle_->UseCookies(keepCookies_)) {
    response.Error = "HTTP client could not keep cookies";
    return response;
  }
  CURLcode code;
  {
    // A request that waits for the peer holds up nothing that waits for the tasks at work.
    const concurrency::WaitingForPeer waiting;
    code = curl.easy_perform(c);
  }
  if (handle_->cookies) curl.easy_setopt(c, CURLOPT_COOKIEFILE, nullptr);
  if (code != CURLE_OK) {
    if (body.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      response.Error = "Reply body longer than " + std::to_string(kMaxHttpBodyBytes) + " bytes refused";
    } else if (secure && code == CURLE_UNSUPPORTED_PROTOCOL) {
      response.Error = "Redirect from https to an address without https refused";
    } else {
      response.Error = errorBuffer[0] ? errorBuffer : curl.easy_strerror(code);
    }
    response.Status = 0;
    response.Body.clear();
    return response;
  }
  curl.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.Status);
  char* effective = nullptr;
  if (curl.easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    response.EffectiveUrl = effective;
  return response;
}

std::string UrlEncode(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char ch : text) {
    if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
      out.push_back(static_cast<char>(ch));
    } else {
      out.push_back('%');
      out.push_back(kHex[ch >> 4]);
      out.push_back(kHex[ch & 15]);
    }
  }
  return out;
}

std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body.push_back('&');
    body += UrlEncode(name);
    body.push_back('=');
    body += UrlEncode(value);
  }
  return body;
}

}  // namespace net
