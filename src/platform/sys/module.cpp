// Loading outside modules with dlopen: the program's folder first for bare names.
#include "sys/module.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <utility>

namespace sys {
namespace {

std::string LastLoaderError() {
  const char* text = dlerror();
  // dlerror returns null when no loader error happened since its last call.
  return text ? std::string(text) : std::string("unknown error");
}

}  // namespace

Module::~Module() {
  Unload();
}

// The handle is taken with exchange, leaving other null, so other's destructor does not dlclose
// it.
Module::Module(Module&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)) {}

Module& Module::operator=(Module&& other) noexcept {
  // The self check keeps Unload from closing the handle that would then be taken.
  if (this != &other) {
    Unload();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool Module::Load(const std::string& pathOrName) {
  Unload();
  // error_ is cleared here, but Unload leaves it alone.
  error_.clear();
  if (pathOrName.empty()) {
    error_ = "no module name given";
    return false;
  }

  std::string tried;
  auto attempt = [&](const std::string& file, const std::string& where) {
    // RTLD_NOW resolves every symbol at load, so a module with unresolved symbols fails here
    // rather than at the first call. RTLD_LOCAL keeps its symbols from resolving modules loaded
    // later.
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) {
      path_ = file;
      return true;
    }
    if (!tried.empty()) tried += "; ";
    // Each failed try adds "where: reason", joined by "; ". For example, "libx.so" with folder
    // /opt/app records "/opt/app/libx.so: …; libx.so on the library path: …".
    tried += where + ": " + LastLoaderError();
    return false;
  };

  if (pathOrName.find('/') != std::string::npos) {
    if (attempt(pathOrName, pathOrName)) return true;
  } else {
    const std::string folder = ProgramFolder();
    if (!folder.empty()) {
      const std::string beside = folder + "/" + pathOrName;
      if (attempt(beside, beside)) return true;
    }
    // dlopen searches the library path for a name without a slash.
    if (attempt(pathOrName, pathOrName + " on the library path")) return true;
  }
  error_ = "cannot load " + pathOrName + " (tried " + tried + ")";
  return false;
}

void Module::Unload() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

void* Module::RawSymbol(const std::string& name) const {
  if (!handle_) return nullptr;
  return dlsym(handle_, name.c_str());
}

std::string ProgramFolder() {
  std::error_code ec;
  // /proc/self/exe is the Linux link to the running executable. On failure the folder is empty and
  // Load skips the beside-the-program try.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return program.parent_path().string();
}

}  // namespace sys
