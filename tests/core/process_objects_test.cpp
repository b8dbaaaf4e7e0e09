// The process-wide objects: made before main without paying for what only a request needs.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <fstream>
#include <iterator>
#include <string>

#include "brokers/http_client_broker.h"
#include "service/service_rest_client.h"

namespace {

// The files mapped into the process when the tests start, before any test ran: what linking the
// program's libraries and making the process objects brought in.
std::string& MapsAtStart() {
  static std::string maps;
  return maps;
}

class ReadMapsAtStart : public ::testing::Environment {
 public:
  void SetUp() override {
    std::ifstream in("/proc/self/maps");
    MapsAtStart().assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

[[maybe_unused]] ::testing::Environment* const kReadMapsAtStart =
    ::testing::AddGlobalTestEnvironment(new ReadMapsAtStart);

}  // namespace

TEST(ProcessObjects, TheirHttpClientsLeaveLibcurlUnloadedUntilARequest) {
  // Both hold HTTP clients and were made before main; no test of this program sends a request.
  ASSERT_NE(clientBroker, nullptr);
  ASSERT_NE(client, nullptr);
  void* curl = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
  EXPECT_EQ(curl, nullptr) << "libcurl is in the process before any request";
  if (curl) dlclose(curl);
}

TEST(ProcessObjects, OpenSslAndSqlCipherAreNotMappedBeforeTheirFirstUse) {
  const std::string& maps = MapsAtStart();
  ASSERT_NE(maps.find("libstdc++"), std::string::npos) << "the process's maps were not read";
  for (const char* library : {"libssl.so", "libcrypto.so", "libsqlcipher.so"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped before the first test";
  }
}
