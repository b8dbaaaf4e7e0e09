// Shared libraries opened at their first use: the open handle, typed symbols, the failure's reason.
#pragma once

#include <string>

namespace loader {

// One library opened with dlopen(RTLD_NOW | RTLD_LOCAL); closed when this goes, unless kept.
// The first failure is kept in Error as "<library> could not be loaded: <the loader's reason>",
// and every later step does nothing.
class Library {
 public:
  // name is what messages call the library ("libcurl"); soname is the file the loader looks for.
  Library(const char* name, const char* soname);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Sets function to the symbol of that name, typed as the caller's table declares it; null
  // after a failure.
  template <typename Function>
  void Resolve(const char* symbol, Function& function) {
    function = reinterpret_cast<Function>(Symbol(symbol));
  }
  // Leaves the library open for the process's life.
  void Keep() { handle_ = nullptr; }
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

 private:
  void* Symbol(const char* symbol);
  void Fail(const char* fallback);

  std::string name_;
  void* handle_ = nullptr;
  std::string error_;
};

// What every table of a library's functions carries besides its pointers.
struct Table {
  // Empty once every function was found; otherwise why not, and every pointer is null.
  std::string Error;

  bool Loaded() const { return Error.empty(); }
};

// Opens soname and fills a table declared with SARVELION_LOADER_TABLE. A library or function that
// cannot be had gives a table with every pointer null and the reason in Error, and the library is
// closed again; a complete table keeps its library open for the process's life, since its
// functions are in use from then on.
template <typename TableType>
TableType Load(const char* soname) {
  Library library(TableType::kLibrary, soname);
  TableType table;
  if (!library.Failed()) TableType::ResolveAll(library, table);
  if (library.Failed()) {
    TableType none;
    none.Error = library.Error();
    return none;
  }
  library.Keep();
  return table;
}

// The process's table of that library: loaded from its soname by the first caller, on that
// caller's thread (a second caller waits for the load), and kept.
template <typename TableType>
const TableType& ProcessTable() {
  static const TableType table = Load<TableType>(TableType::kSoname);
  return table;
}

}  // namespace loader

// Declares Type, the table of a library's functions: library names it in messages, soname is the
// file the process opens, and each entry X(prefix, name) of list is the library's function
// prefix##name, held as the member name and typed from the library's own declaration, so that
// every call is checked against it.
#define SARVELION_LOADER_TABLE(Type, library, soname, list)                                        \
  struct Type : ::loader::Table {                                                                  \
    static constexpr const char* kLibrary = library;                                               \
    static constexpr const char* kSoname = soname;                                                 \
    list(SARVELION_LOADER_MEMBER) static void ResolveAll(::loader::Library& opened, Type& table) { \
      list(SARVELION_LOADER_RESOLVE)                                                               \
    }                                                                                              \
  }
#define SARVELION_LOADER_MEMBER(prefix, name) decltype(&::prefix##name) name = nullptr;
#define SARVELION_LOADER_RESOLVE(prefix, name) opened.Resolve(#prefix #name, table.name);
