// The moments of the order road where the program ending matters most: a test stops the process
// at one of them and starts it again on the same data folder.
#pragma once

#include <functional>

namespace crashpoints {

enum class Point {
  BuyAnswerRead,       // a buy's answer was read; its order is not taken yet
  BuyRecordRemoved,    // a bought order's UnansweredBuy row is gone
  OpenReportAnswered,  // the service answered an open report of the outbox; its row is still there
};

// Called by the road at each point; does nothing unless a test installed a hook.
void Reached(Point point);
// Tests only: the hook every point calls (null removes it).
void SetHookForTests(std::function<void(Point)> hook);

}  // namespace crashpoints
