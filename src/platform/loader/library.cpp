// Opening a shared library and resolving its symbols, with the loader's reason on failure.
#include "loader/library.h"

#include <dlfcn.h>

namespace loader {

Library::Library(const char* name, const char* soname) : name_(name) {
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle_) Fail(soname);
}

Library::~Library() {
  if (handle_) dlclose(handle_);
}

void* Library::Symbol(const char* symbol) {
  if (Failed()) return nullptr;
  dlerror();
  void* found = dlsym(handle_, symbol);
  if (!found) Fail((std::string(symbol) + " not found").c_str());
  return found;
}

void Library::Fail(const char* fallback) {
  const char* why = dlerror();
  error_ = name_ + " could not be loaded: " + (why ? why : fallback);
}

}  // namespace loader
