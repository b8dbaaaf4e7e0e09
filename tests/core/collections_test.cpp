// SymbolViewModel and ClosedOrderClass: lookups by name and code, copies, duplicates, sizing.
#include <gtest/gtest.h>

#include "core/closed_order_collection.h"
#include "core/symbol_view_model.h"
#include "support/fake_controls.h"

namespace {

std::unique_ptr<ActiveSymbol> MakeSymbol(const std::string& code, const std::string& name) {
  auto symbol = std::make_unique<ActiveSymbol>();
  symbol->Symbol = code;
  symbol->Name = name;
  // Two durations let the copy check show that ToList copies the vector as well as the name.
  symbol->Durations = {60, 120};
  return symbol;
}

std::unique_ptr<OrdersListView> MakeClosed(const std::string& id, double profit) {
  auto order = std::make_unique<OrdersListView>();
  order->OrderId = id;
  order->Profit = profit;
  return order;
}

}  // namespace

TEST(SymbolViewModel, SymbolLooksUpTheDisplayNameAndNameTheBrokerCode) {
  SymbolViewModel symbols;
  symbols.Add(MakeSymbol("frxEURUSD", "EURUSD"));
  // This symbol's code equals the first symbol's display name. So the two lookups below pass only
  // if Symbol searches names and Name searches codes.
  symbols.Add(MakeSymbol("EURUSD", "Euro basket"));
  ASSERT_TRUE(symbols.Symbol("EURUSD").has_value());
  EXPECT_EQ(symbols.Symbol("EURUSD")->Symbol, "frxEURUSD");
  ASSERT_TRUE(symbols.Name("EURUSD").has_value());
  EXPECT_EQ(symbols.Name("EURUSD")->Name, "Euro basket");
  EXPECT_FALSE(symbols.Symbol("eurusd").has_value());  // exact, case-sensitive
  EXPECT_FALSE(symbols.Name("frxeurusd").has_value());

  // ToList hands out copies: editing one leaves the stored name and Durations unchanged.
  auto copy = symbols.ToList();
  ASSERT_EQ(copy.size(), 2u);
  copy[0].Name = "changed";
  copy[0].Durations.push_back(300);
  EXPECT_EQ(symbols.ToList()[0].Name, "EURUSD");
  EXPECT_EQ(symbols.ToList()[0].Durations, (std::vector<int32_t>{60, 120}));
  // After Clear, the lookups find nothing either.
  symbols.Clear();
  EXPECT_TRUE(symbols.ToList().empty());
  EXPECT_FALSE(symbols.Symbol("EURUSD").has_value());
}

TEST(SymbolViewModel, AddSizesTheSymbolGridsScrollBarWithoutFooter) {
  testsupport::FakePaintTarget grid(275);  // the header and ten rows
  testsupport::FakeScrollBar bar;
  SymbolViewModel symbols;
  symbols.Grid = &grid;
  symbols.ScrollBar = &bar;
  for (int i = 0; i < 10; ++i) symbols.Add(MakeSymbol("S" + std::to_string(i), "N"));
  // Ten symbols fit the grid, so the bar stays hidden with max 0. The eleventh shows the bar and
  // sets its range.
  EXPECT_FALSE(bar.visible);
  EXPECT_EQ(bar.max, 0);
  symbols.Add(MakeSymbol("S10", "N"));
  EXPECT_TRUE(bar.visible);
  EXPECT_EQ(bar.max, 275);
  EXPECT_EQ(bar.viewport, 250);
}

TEST(ClosedOrderClass, KeepsDuplicatesAndFindsTheFirst) {
  ClosedOrderClass closed;
  closed.Add(MakeClosed("7", 1.5));
  // Two orders share id "7". Both are kept, and Order returns the one added first, with profit
  // 1.5.
  closed.Add(MakeClosed("7", -1));
  closed.Add(MakeClosed("8", 2));
  ASSERT_EQ(closed.ToList().size(), 3u);
  ASSERT_TRUE(closed.Order("7").has_value());
  EXPECT_EQ(closed.Order("7")->Profit, 1.5);
  EXPECT_FALSE(closed.Order("9").has_value());
  auto list = closed.ToList();
  // Editing the ToList copy leaves the stored order's profit at 2.
  list[2].Profit = 100;
  EXPECT_EQ(closed.Order("8")->Profit, 2);
  closed.Clear();
  EXPECT_TRUE(closed.ToList().empty());
}
