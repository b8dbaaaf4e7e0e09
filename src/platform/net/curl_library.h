// libcurl's entry points, loaded on first use.
#pragma once

#include <curl/curl.h>

#include <string>

namespace net {

// The library the process loads: Debian's libcurl4-openssl-dev installs it with this soname.
inline constexpr const char* kCurlSoname = "libcurl.so.4";

// The libcurl functions the HTTP client calls, each typed from libcurl's own declaration so
// that every call is checked against it. When the library could not be had, every pointer is
// null and Error says why.
struct CurlLibrary {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_reset) easy_reset = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_share_init) share_init = nullptr;
  decltype(&curl_share_setopt) share_setopt = nullptr;
  decltype(&curl_share_cleanup) share_cleanup = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  std::string Error;

  bool Loaded() const { return Error.empty(); }
};

// Opens the library of that file name, resolves the functions above and sets up libcurl's global
// state. A library once opened stays open for the process's life: libcurl keeps global state,
// and threads may still be inside it while the process exits.
CurlLibrary LoadCurl(const char* soname);

// The process's libcurl: loaded from kCurlSoname by the first caller, on that caller's thread,
// and kept.
const CurlLibrary& Curl();

}  // namespace net
