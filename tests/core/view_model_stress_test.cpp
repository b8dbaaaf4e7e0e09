// Several writer threads change the collections while the UI thread paints them: every paint
// sees whole records (run under ThreadSanitizer to show there are no unguarded accesses).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/closed_order_collection.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "core/symbol_view_model.h"
#include "support/fake_controls.h"
#include "support/pump.h"
#include "ui/dispatch.h"

namespace {

// Paints the way the order grid does: reads every listed order under the view model's guard.
class PaintingGrid : public testsupport::FakePaintTarget {
 public:
  explicit PaintingGrid(const OrdersListViewViewModel& model) : FakePaintTarget(275), model_(model) {}
  void Repaint() override {
    FakePaintTarget::Repaint();
    EXPECT_TRUE(ui::IsUiThread());
    model_.WithOrders([&](const OrdersListViewViewModel::OrderList& orders) {
      for (const auto& o : orders) {
        // Close price and profit are written together: a winning price always pays the
        // expected profit, any other the stake.
        if (o->ClosePrice != 0) {
          const double expected = o->ClosePrice > o->OpenPrice ? o->ExpectedProfit : -o->Amount;
          if (o->Profit != expected) ++torn;
        }
        if (o->OrderId.empty() || o->CloseTime.size() > 64) ++torn;
        ++rowsPainted;
      }
    });
  }
  int torn = 0;
  long rowsPainted = 0;

 private:
  const OrdersListViewViewModel& model_;
};

}  // namespace

TEST(ViewModelStress, WritersAndAPaintingUiThreadNeverSeeTornRecords) {
  myclass->BrokerType = "Quotex";  // no lookups: every order below has its entry price
  OrdersListViewViewModel model;
  PaintingGrid grid(model);
  testsupport::FakeScrollBar bar;
  model.Grid = &grid;
  model.ScrollBar = &bar;
  model.HasFooter = true;
  SymbolViewModel symbols;
  testsupport::FakePaintTarget symbolGrid(250);
  testsupport::FakeScrollBar symbolBar;
  symbols.Grid = &symbolGrid;
  symbols.ScrollBar = &symbolBar;
  ClosedOrderClass closed;

  constexpr int kWriters = 4, kRounds = 150;
  std::atomic<int> finished{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < kRounds; ++i) {
        const std::string id = std::to_string(w) + "-" + std::to_string(i);
        auto order = std::make_unique<OrdersListView>();
        order->OrderId = id;
        order->SymbolValue = "S" + std::to_string(i % 3);
        order->Type = "Higher";
        order->OpenPrice = 1.0;
        order->ExpectedProfit = 0.8;
        order->Amount = 1;
        model.Add(order);
        model.ModifyClosePriceAndProfit1("S" + std::to_string(i % 3), i % 2 ? 1.5 : 0.5);
        model.ModifyOpenPriceAndEndTime(id, 1.0, 1700000000 + i);
        EXPECT_TRUE(model.Get(id).Found);
        try {
          (void)model.GetOrder(model.GetOrderCount() - 1);
        } catch (const std::out_of_range&) {
        }  // another writer may have removed the last order meanwhile
        if (i % 5 == 4) model.Remove(std::to_string(w) + "-" + std::to_string(i - 4));
        auto symbol = std::make_unique<ActiveSymbol>();
        symbol->Symbol = id;
        symbols.Add(std::move(symbol));
        (void)symbols.Name(id);
        if (i % 50 == 49) symbols.Clear();
        closed.Add(std::make_unique<OrdersListView>());
        (void)closed.ToList().size();
      }
      ++finished;
    });
  }
  EXPECT_TRUE(testsupport::PumpUntil([&] { return finished == kWriters; }, std::chrono::seconds(60)));
  for (auto& t : writers) t.join();

  EXPECT_EQ(grid.torn, 0);
  EXPECT_GT(grid.rowsPainted, 0);
  EXPECT_EQ(model.GetOrderCount(), kWriters * (kRounds - kRounds / 5));
  EXPECT_EQ(closed.ToList().size(), static_cast<std::size_t>(kWriters * kRounds));
  EXPECT_EQ(bar.visible, model.GetOrderCount() > 10);
}
