// libcurl's entry points, loaded on first use.
#include "net/curl_library.h"

namespace net {

CurlLibrary LoadCurl(const char* soname) {
  CurlLibrary curl = loader::Load<CurlLibrary>(soname);
  if (!curl.Loaded()) return curl;
  // The library is kept from here, since libcurl may hold state of its own whatever follows.
  // Counted by libcurl: a process that set libcurl up itself before (with its own allocators)
  // keeps that set-up.
  if (CURLcode code = curl.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    CurlLibrary none;
    none.Error = "libcurl could not be initialised: " + std::string(curl.easy_strerror(code));
    return none;
  }
  return curl;
}

const CurlLibrary& Curl() {
  static const CurlLibrary library = LoadCurl(kCurlSoname);
  return library;
}

}  // namespace net
