// libcurl's entry points, loaded on first use.
#pragma once

#include <curl/curl.h>

#include "loader/library.h"

namespace net {

// The library the process loads: Debian's libcurl4-openssl-dev installs it with this soname.
inline constexpr const char* kCurlSoname = "libcurl.so.4";

// The libcurl functions the HTTP client calls, each curl_<name> held as <name>.
// clang-format off
#define SARVELION_CURL_FUNCTIONS(X)                                                          \
  X(curl_, global_init) X(curl_, easy_init) X(curl_, easy_cleanup) X(curl_, easy_reset)      \
  X(curl_, easy_setopt) X(curl_, easy_perform) X(curl_, easy_getinfo)                        \
  X(curl_, easy_strerror) X(curl_, share_init) X(curl_, share_setopt)                        \
  X(curl_, share_cleanup) X(curl_, slist_append) X(curl_, slist_free_all)
// clang-format on
SARVELION_LOADER_TABLE(CurlLibrary, "libcurl", kCurlSoname, SARVELION_CURL_FUNCTIONS);

// Opens the library of that file name, resolves the functions above and sets up libcurl's global
// state. A library once opened stays open for the process's life: libcurl keeps global state,
// and threads may still be inside it while the process exits.
CurlLibrary LoadCurl(const char* soname);

// The process's libcurl: loaded from kCurlSoname by the first caller, on that caller's thread,
// and kept.
const CurlLibrary& Curl();

}  // namespace net
