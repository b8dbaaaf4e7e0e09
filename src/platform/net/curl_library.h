// libcurl's entry points, loaded on first use.
#pragma once

#include <curl/curl.h>

#include <string>

namespace net {

// The library the process loads: Debian's libcurl4-openssl-dev installs it with this soname.
inline constexpr const char* kCurlSoname = "libcurl.so.4";

// The libcurl functions the HTTP client calls, listed once for the table and its loader.
// clang-format off
#define SARVELION_CURL_FUNCTIONS(X)                                                        \
  X(global_init) X(easy_init) X(easy_cleanup) X(easy_reset) X(easy_setopt)                \
  X(easy_perform) X(easy_getinfo) X(easy_strerror) X(share_init) X(share_setopt)          \
  X(share_cleanup) X(slist_append) X(slist_free_all)
// clang-format on

// Those functions, each typed from libcurl's own declaration so that every call is checked
// against it. When the library could not be had, every pointer is null and Error says why.
struct CurlLibrary {
  // clang-format off
#define SARVELION_CURL_MEMBER(name) decltype(&curl_##name) name = nullptr;
  SARVELION_CURL_FUNCTIONS(SARVELION_CURL_MEMBER)
#undef SARVELION_CURL_MEMBER
  // clang-format on
  std::string Error;

  bool Loaded() const {
    return Error.empty();
  }
};

// Opens the library of that file name, resolves the functions above and sets up libcurl's global
// state. A library once opened stays open for the process's life: libcurl keeps global state,
// and threads may still be inside it while the process exits.
CurlLibrary LoadCurl(const char* soname);

// The process's libcurl: loaded from kCurlSoname by the first caller, on that caller's thread,
// and kept.
const CurlLibrary& Curl();

}  // namespace net
