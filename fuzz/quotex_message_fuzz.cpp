// libFuzzer target: a run of Quotex socket messages through OnMessageCallback. The input is split
// at 0xFF bytes into messages; a message's first byte says how the module delivers it: 'T' as
// text, 'B' as binary (the rest written as hex pairs, as the module writes them), anything else
// as binary text that is not hex. Order requests wait under the ids 1 and 2 and a history request
// under EURUSD60, so that every rule can complete something.
#include <cstddef>
#include <cstdint>
#include <string>

#include "brokers/quotex_broker.h"
#include "brokers/quotex_callbacks.h"
#include "brokers/quotex_hooks.h"
#include "brokers/quotex_waits.h"
#include "core/closed_order_collection.h"
#include "fuzz_session.h"

namespace {

bool DropText(const char*) {
  return true;
}

std::string ModuleHex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 3);
  for (unsigned char c : bytes) {
    hex.push_back(digits[c >> 4]);
    hex.push_back(digits[c & 15]);
    hex.push_back('-');
  }
  return hex;
}

void Deliver(const std::string& message) {
  if (message.empty()) return;
  const std::string rest = message.substr(1);
  if (message[0] == 'T') {
    OnMessageCallback(rest.c_str(), false);
  } else if (message[0] == 'B') {
    OnMessageCallback(ModuleHex(rest).c_str(), true);
  } else {
    OnMessageCallback(rest.c_str(), true);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsession::Start("Quotex");
  myclass->CurrentSymbolValue = std::string("EURUSD");
  QuotexCon->Send = &DropText;
  QuotexWindowHooks.ChartOnTick = [](ChartEx*, int64_t, double) {};
  QuotexWindowHooks.ChartLoad = [](ChartEx*) {};
  QuotexWindowHooks.SendOrderGridInitilize = [] {};
  // The chart reload's pauses shrink to a millisecond.
  quotex::SetWaitDivisorForTests(1000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  orderclose = false;
  balanceupdate = false;
  getchart = true;
  myclass->AccountType = std::string(size % 2 ? "Real" : "Demo");
  for (uint64_t id : {1, 2}) myclass->PendingRequests.Insert(id, std::make_shared<Result>());
  myclass->PendingHistory.Insert("EURUSD60", std::make_shared<Result>());
  fuzzsession::ListOpenOrder("EURUSD");

  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (;;) {
    const size_t end = input.find('\xff', start);
    Deliver(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }

  myclass->PendingHistory.Clear();
  ClosedOrderModel->Clear();
  fuzzsession::EndInput();
  return 0;
}
