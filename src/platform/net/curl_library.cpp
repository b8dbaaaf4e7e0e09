// libcurl's entry points, loaded on first use.
#include "net/curl_library.h"

#include <dlfcn.h>

namespace net {
namespace {

// Closes a library whose functions could not all be had; nothing from it is in use yet.
struct Opened {
  void* handle = nullptr;
  ~Opened() {
    if (handle) dlclose(handle);
  }
  void Keep() { handle = nullptr; }
};

template <typename Function>
bool Resolve(void* handle, const char* name, Function& into, std::string& error) {
  dlerror();
  void* found = dlsym(handle, name);
  if (!found) {
    const char* why = dlerror();
    error = "libcurl could not be loaded: " + std::string(why ? why : name + std::string(" not found"));
    return false;
  }
  into = reinterpret_cast<Function>(found);
  return true;
}

}  // namespace

CurlLibrary LoadCurl(const char* soname) {
  CurlLibrary curl;
  Opened opened{dlopen(soname, RTLD_NOW | RTLD_LOCAL)};
  if (!opened.handle) {
    const char* why = dlerror();
    curl.Error = "libcurl could not be loaded: " + std::string(why ? why : soname);
    return curl;
  }
  std::string error;
  bool resolved = true;
#define SARVELION_CURL_RESOLVE(name) \
  resolved = resolved && Resolve(opened.handle, "curl_" #name, curl.name, error);
  SARVELION_CURL_FUNCTIONS(SARVELION_CURL_RESOLVE)
#undef SARVELION_CURL_RESOLVE
  if (!resolved) {
    CurlLibrary none;
    none.Error = error;
    return none;
  }
  // From here libcurl may hold state of its own, so the library stays open whatever follows.
  opened.Keep();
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
