// An outside module loaded at run time (dlopen), owned for as long as the object lives.
#pragma once

#include <string>
#include <type_traits>

namespace sys {

class Module {
 public:
  Module() = default;
  ~Module();
  Module(Module&& other) noexcept;
  Module& operator=(Module&& other) noexcept;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // Loads a module, unloading any held before. A text with a slash is a path and is loaded as
  // given; a bare name is looked for in the program's own folder first, then on the normal
  // library path. On failure Error() says what was tried and why each try failed.
  bool Load(const std::string& pathOrName);
  void Unload();

  bool IsLoaded() const { return handle_ != nullptr; }
  // The file that was loaded, as it was handed to the loader.
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }

  // The exported function of that name, or nullptr when the module lacks it or is not loaded.
  template <typename T>
  T Symbol(const std::string& name) const {
    static_assert(std::is_pointer_v<T>, "Symbol needs a function pointer type");
    return reinterpret_cast<T>(RawSymbol(name));
  }

 private:
  void* RawSymbol(const std::string& name) const;

  void* handle_ = nullptr;
  std::string path_;
  std::string error_;
};

// The folder that holds the running program, without a trailing slash; empty when unknown.
std::string ProgramFolder();

}  // namespace sys
