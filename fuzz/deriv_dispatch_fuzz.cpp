// libFuzzer target: one text message of the Deriv feed through WebCon's dispatch, with requests
// waiting under the ids 1 and 2 so that every branch can be reached.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_session.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsession::Start("Binary");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (uint64_t id : {1, 2}) myclass->PendingRequests.Insert(id, std::make_shared<Result>());
  fuzzsession::ListOpenOrder("frxEURUSD");
  WebCon->OnMessage(std::string(reinterpret_cast<const char*>(data), size));
  fuzzsession::EndInput();
  return 0;
}
