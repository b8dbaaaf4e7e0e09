// libFuzzer target: one message of the makers' service through ServerCon's handler: the order
// lists, signals and copy lists and the tasks they start (reconciliation against a Deriv client
// without a broker or the closed Quotex orders, signal copying). The input's length picks the
// active broker, so that both reconciliation roads run.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/closed_order_collection.h"
#include "fuzz_session.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsession::Start("Binary");
  myclass->CopierCol = std::vector<std::string>{"pub-7"};
  myclass->CopyTradingEnabled = true;
  myclass->SourcePublisher = false;
  myclass->FixedAmountEnabled = false;
  myclass->Balance = 1000;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  myclass->BrokerType = std::string(size % 2 ? "Quotex" : "Binary");
  auto closed = std::make_unique<OrdersListView>();
  closed->OrderId = "0e7f-41aa-quotex";
  closed->ClosePrice = 1.2;
  ClosedOrderModel->Add(std::move(closed));

  ServerCon->OnMessage(std::string(reinterpret_cast<const char*>(data), size));

  ClosedOrderModel->Clear();
  fuzzsession::EndInput();
  return 0;
}
