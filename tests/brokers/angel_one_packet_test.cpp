// The AngelOne last-traded-price packet: its reader, and the feed's binary handler that shows
// the price and hands it to the charts and the open orders.
#include "brokers/angel_one_packet.h"

#include <gtest/gtest.h>

#include <cstring>

#include "brokers/deriv_feed_fixture.h"

using testsupport::DerivFeedTest;
using testsupport::FakeChart;

namespace {

// Builds a packet of size bytes, all 0xEE filler. From 51 bytes up it zeroes the 25-byte token
// field at bytes 2 to 26 and copies in at most 25 token characters. It then writes time and price
// little-endian at bytes 35 and 43. Shorter packets stay filler only.
std::vector<uint8_t> Packet(const std::string& token, uint64_t time, uint64_t price, size_t size = 51) {
  std::vector<uint8_t> bytes(size, 0xEE);
  if (size >= 51) {
    std::fill(bytes.begin() + 2, bytes.begin() + 27, 0);
    std::memcpy(bytes.data() + 2, token.data(), std::min<size_t>(token.size(), 25));
    for (int i = 0; i < 8; ++i) {
      bytes[35 + i] = static_cast<uint8_t>(time >> (8 * i));
      bytes[43 + i] = static_cast<uint8_t>(price >> (8 * i));
    }
  }
  return bytes;
}

}  // namespace

TEST(AngelOnePacket, ReadsTokenTimeAndPrice) {
  const auto bytes = Packet("3045", 1700000000123, 245075);
  const auto price = ReadAngelOnePacket(bytes.data(), bytes.size());
  ASSERT_TRUE(price);
  EXPECT_EQ(price->Token, "3045");
  EXPECT_EQ(price->ExchangeTime, 1700000000123u);
  // The raw price 245075 is expected as 2450.75, and the millisecond time 1700000000123 as the
  // bar's second 1700000000.
  EXPECT_DOUBLE_EQ(price->Price, 2450.75);
  // The bar made from one price has that price as open, high, low and close.
  const Ohlc bar = price->Bar();
  EXPECT_DOUBLE_EQ(bar.Open, 2450.75);
  EXPECT_DOUBLE_EQ(bar.High, 2450.75);
  EXPECT_DOUBLE_EQ(bar.Low, 2450.75);
  EXPECT_DOUBLE_EQ(bar.Close, 2450.75);
  EXPECT_EQ(bar.Epoch, 1700000000);
  EXPECT_EQ(bar.OpenTime, 1700000000);
}

TEST(AngelOnePacket, TokenFillsItsFieldAndTrailingBytesAreNotRead) {
  const std::string longToken(25, '7');
  // 64 bytes: the 13 bytes past 51 are filler and must not change what is read.
  auto bytes = Packet(longToken, 1, 100, 64);
  const auto price = ReadAngelOnePacket(bytes.data(), bytes.size());
  ASSERT_TRUE(price);
  EXPECT_EQ(price->Token, longToken);  // no zero byte inside the field: all 25 characters
  EXPECT_DOUBLE_EQ(price->Price, 1.0);

  const auto shorter = Packet("3045", 1, 100, 50);
  // One byte short of 51, and a null buffer, give no price.
  EXPECT_FALSE(ReadAngelOnePacket(shorter.data(), shorter.size()));
  EXPECT_FALSE(ReadAngelOnePacket(nullptr, 0));
}

TEST_F(DerivFeedTest, AngelOnePriceReachesLabelEveryChartOfTheTokenAndTheOpenOrders) {
  myclass->BrokerType = std::string("AngelOne");
  myclass->CurrentSymbolValue = std::string("3045");
  FakeChart m1{"3045", 60, {}}, h1{"3045", 3600, {}}, other{"2885", 60, {}};
  myclass->Charts = std::vector<ChartEx*>{m1.AsChart(), h1.AsChart(), other.AsChart()};
  auto order = std::make_unique<OrdersListView>();
  order->OrderId = "a1";
  order->SymbolValue = "3045";
  order->Type = "Up";
  order->OpenPrice = 2400;
  order->ExpectedProfit = 9;
  order->Amount = 10;
  OrderViewModel->Add(order);

  // One packet for token 3045 while an AngelOne account is active.
  WebCon->OnMessageBinary(Packet("3045", 1700000000123, 245075));

  EXPECT_EQ(priceLabel.text, "2450.75");
  ASSERT_EQ(m1.ticks.size(), 1u);
  ASSERT_EQ(h1.ticks.size(), 1u);  // whatever the time frame
  EXPECT_TRUE(other.ticks.empty());
  EXPECT_EQ(h1.ticks[0].OpenTime, 1700000000);
  const auto listed = OrderViewModel->Get("a1");
  // The Up order opened at 2400 takes the new price as its close and shows its expected profit of
  // 9.
  EXPECT_DOUBLE_EQ(listed.ClosePrice, 2450.75);
  EXPECT_DOUBLE_EQ(listed.Profit, 9);
  EXPECT_GT(myclass->LastBrokerMessageTime.load(), 0);
}

TEST_F(DerivFeedTest, AngelOnePacketsThatAreNoPriceChangeOnlyTheActivityTime) {
  myclass->CurrentSymbolValue = std::string("3045");
  FakeChart chart{"3045", 60, {}};
  myclass->Charts = std::vector<ChartEx*>{chart.AsChart()};
  // A marker text, so that any write to the label shows.
  priceLabel.text = "unchanged";
  const std::string pong = "pong";
  const struct {
    const char* name;
    const char* broker;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"pong", "AngelOne", std::vector<uint8_t>(pong.begin(), pong.end())},
      {"50 bytes", "AngelOne", Packet("3045", 1, 100, 50)},
      {"Deriv account", "Binary", Packet("3045", 1, 100)},
      {"Quotex account", "Quotex", Packet("3045", 1, 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    myclass->BrokerType = std::string(c.broker);
    // Zeroed per case, so each case must set the activity time itself.
    myclass->LastBrokerMessageTime = 0;
    // None of these may reach the label or the chart: a text that is no packet, a 50-byte packet,
    // and a full packet while a Deriv or Quotex account is active.
    WebCon->OnMessageBinary(c.bytes);
    EXPECT_GT(myclass->LastBrokerMessageTime.load(), 0);
    EXPECT_EQ(priceLabel.text, "unchanged");
    EXPECT_TRUE(chart.ticks.empty());
  }
}
