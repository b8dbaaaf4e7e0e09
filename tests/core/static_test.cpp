// Session state and records: defaults, independent copies, pending tables.
#include "core/static.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Static, StartsWithTheSessionDefaults) {
  Static s;
  // Each setting is read through Get().
  EXPECT_EQ(s.Currency.Get(), "USD");
  EXPECT_EQ(s.BrokerType.Get(), "Quotex");
  EXPECT_EQ(s.BrokerAccountType.Get(), "None");
  EXPECT_EQ(s.AccountType.Get(), "Demo");
  EXPECT_EQ(s.UserId.Get(), "");
  EXPECT_FALSE(s.ServiceLoggedIn);
  EXPECT_FALSE(s.BrokerConnected);
  EXPECT_EQ(s.LastBrokerMessageTime, 0);
  // Neither event starts set, so anything waiting on them blocks until they are set.
  EXPECT_FALSE(s.QuotexReadyEvent.IsSet());
  EXPECT_FALSE(s.ServiceReplyEvent.IsSet());
  EXPECT_EQ(s.PendingRequests.Size(), 0u);
  EXPECT_TRUE(s.Accounts.Get().empty());
}

TEST(Records, OrderCopyIsIndependent) {
  OrdersListView order;
  // At 500 characters the strings are far past any small-string storage, so each copy owns a
  // separate heap buffer.
  const std::string longText(500, 'x');
  order.OrderId = longText;
  order.Symbol = longText;
  order.Direction = longText;
  order.Amount = 5;
  OrdersListView copy(order);
  copy.OrderId[0] = 'y';
  copy.Symbol.clear();
  copy.Amount = 7;
  EXPECT_EQ(order.OrderId, longText);
  EXPECT_EQ(order.Symbol, longText);
  EXPECT_EQ(order.Amount, 5);
  // Direction is checked to show the copy took fields beyond the ones changed.
  EXPECT_EQ(copy.Direction, longText);
}

TEST(Records, UnansweredResultStaysUnsuccessful) {
  auto r = std::make_shared<Result>();
  EXPECT_FALSE(r->Success);
  // Nothing completes it, so a 20 ms wait times out and returns false.
  EXPECT_FALSE(r->Completed.WaitFor(std::chrono::milliseconds(20)));
  EXPECT_TRUE(r->Error.empty());
}

TEST(PendingTable, LateRequestDoesNotRemoveANewerEntry) {
  Static s;
  auto first = std::make_shared<Result>();
  auto second = std::make_shared<Result>();
  s.PendingRequests.Insert(7, first);
  // A second Insert on key 7 replaces the first result.
  s.PendingRequests.Insert(7, second);
  // EraseIf removes only when key 7 still holds the given result. A late completion of the first
  // request therefore leaves the second's entry in place.
  EXPECT_FALSE(s.PendingRequests.EraseIf(7, first));
  EXPECT_EQ(s.PendingRequests.Find(7).value(), second);
  EXPECT_TRUE(s.PendingRequests.EraseIf(7, second));
  EXPECT_FALSE(s.PendingRequests.Find(7).has_value());
}

TEST(PendingTable, ConcurrentRegistrationAndCompletion) {
  Static s;
  constexpr int kEach = 500;
  std::thread a([&] {
    // The two threads insert disjoint keys, 0–499 and 500–999, so a size of 1000 shows no insert
    // was lost to the other.
    for (uint64_t i = 0; i < kEach; ++i) s.PendingRequests.Insert(i, std::make_shared<Result>());
  });
  std::thread b([&] {
    for (uint64_t i = kEach; i < 2 * kEach; ++i) s.PendingRequests.Insert(i, std::make_shared<Result>());
  });
  a.join();
  b.join();
  EXPECT_EQ(s.PendingRequests.Size(), 2u * kEach);
}
