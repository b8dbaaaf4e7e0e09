// The process-wide objects: made before main without paying for what only a request needs.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "brokers/http_client_broker.h"
#include "service/service_rest_client.h"

TEST(ProcessObjects, TheirHttpClientsLeaveLibcurlUnloadedUntilARequest) {
  // Both hold HTTP clients and were made before main; no test of this program sends a request.
  ASSERT_NE(clientBroker, nullptr);
  ASSERT_NE(client, nullptr);
  void* curl = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
  EXPECT_EQ(curl, nullptr) << "libcurl is in the process before any request";
  if (curl) dlclose(curl);
}
