// Libraries opened at their first use: what a library that cannot be had gives back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <string>

#include "db/sqlcipher_library.h"
#include "loader/openssl_library.h"
#include "net/curl_library.h"
#include "sys/module.h"

namespace {

// What a loader gave back, whatever its table.
struct Outcome {
  bool loaded = true;
  std::string error;
  bool firstFunctionSet = true;
};

template <typename Table, typename Function>
Outcome Summary(const Table& table, Function first) {
  return {table.Loaded(), table.Error, table.*first != nullptr};
}

TEST(LibraryLoader, ALibraryThatCannotBeHadGivesAnEmptyTableWithTheReasonAndIsClosedAgain) {
  struct Loader {
    const char* library;
    const char* firstFunction;
    std::function<Outcome(const char*)> load;
  };
  const Loader loaders[] = {
      {"libcurl", "curl_global_init",
       [](const char* soname) { return Summary(net::LoadCurl(soname), &net::CurlLibrary::global_init); }},
      {"libsqlcipher", "sqlite3_open_v2",
       [](const char* soname) {
         return Summary(loader::Load<db::SqlCipherLibrary>(soname), &db::SqlCipherLibrary::open_v2);
       }},
      {"libssl", "TLS_client_method",
       [](const char* soname) {
         return Summary(loader::Load<loader::SslLibrary>(soname), &loader::SslLibrary::TLS_client_method);
       }},
      {"libcrypto", "BIO_clear_flags",
       [](const char* soname) {
         return Summary(loader::Load<loader::CryptoLibrary>(soname), &loader::CryptoLibrary::BIO_clear_flags);
       }},
  };
  // A library that opens but has none of the functions: the fixture module, which nothing else in
  // this process opens, so that its closing shows.
  const std::string lacking = sys::ProgramFolder() + "/SarvelionFixtureModule.so";
  for (const Loader& loader : loaders) {
    struct Case {
      std::string soname;
      std::string reason;  // what the loader's error names
    };
    const Case cases[] = {
        {"libsarvelion-no-such-library.so.1", "libsarvelion-no-such-library.so.1"},
        {lacking, std::string("undefined symbol: ") + loader.firstFunction},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(loader.library) + " from " + c.soname);
      const Outcome outcome = loader.load(c.soname.c_str());
      EXPECT_FALSE(outcome.loaded);
      EXPECT_THAT(outcome.error,
                  ::testing::StartsWith(std::string(loader.library) + " could not be loaded: "));
      EXPECT_THAT(outcome.error, ::testing::HasSubstr(c.reason));
      EXPECT_FALSE(outcome.firstFunctionSet);
      void* left = dlopen(c.soname.c_str(), RTLD_LAZY | RTLD_NOLOAD);
      EXPECT_EQ(left, nullptr) << "the library stays open after its load failed";
      if (left) dlclose(left);
    }
  }
}

}  // namespace
