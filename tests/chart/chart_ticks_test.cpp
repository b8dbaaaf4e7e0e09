// Live updates of a chart (Quotex prices and Deriv bars) at and around the period boundary, the
// queued and folded repaints of Quotex prices, the history readers, the price-format rule and
// the chart's small helpers.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "chart/chart_ex.h"
#include "chart/chart_history.h"
#include "chart/chart_test_support.h"
#include "core/static.h"
#include "support/fake_controls.h"
#include "support/pump.h"
#include "support/time_zone.h"

using testsupport::CandlesOf;
using testsupport::PumpUntil;

namespace {

// Each test starts from one loaded minute candle. The shared `myclass` gets BrokerType "Binary"
// before each test and "Quotex" after it, because later tests read the same object.
class ChartTickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    myclass->BrokerType = std::string("Binary");
    Reset();
  }
  // One loaded candle of a minute chart, opened at 1699999980.
  void Reset() {
    chart_.TimeFrame = 60;
    chart_.Loaded = true;
    // Candle braces go Close, Epoch, High, Low, Open. So this candle opens at 1.05, closes at 1.1,
    // has high 1.2 and low 1.0, and its period ends at 1699999980 + 60 = 1700000040.
    chart_.WithCandles([&] { chart_.Candles = {{1.1f, 1699999980, 1.2f, 1.0f, 1.05}}; });
  }
  void TearDown() override {
    myclass->BrokerType = std::string("Quotex");
    // Repaints still queued find the chart gone.
    testsupport::PumpFor(std::chrono::milliseconds(10));
  }

  // Copies the list under the chart's guard and returns its last candle. The list must not be
  // empty here.
  Candle Newest() { return CandlesOf(chart_).back(); }

  testsupport::FakePaintTarget box_{300, 600};
  ChartEx chart_;
};

TEST_F(ChartTickTest, QuotexPriceFoldsIntoTheNewestCandleOrOpensOneAtThePeriodBoundary) {
  struct Case {
    const char* name;
    int64_t epoch;
    double price;
    std::size_t count;
    Candle newest;
  };
  // Prices up to 1700000039 fold into the one candle. The close takes the price, the high or low
  // moves only when the price passes it, and the open stays 1.05. Even a price older than the
  // candle is folded in. From 1700000040 on, a second candle opens with all four prices equal to
  // the price. At 1700000075 that candle still starts at 1700000040, the start of the period
  // holding that time.
  const Case cases[] = {
      {"a second before the boundary updates", 1700000039, 1.25, 1, {1.25f, 1699999980, 1.25f, 1.0f, 1.05}},
      {"a price at the high leaves it", 1700000039, 1.2, 1, {1.2f, 1699999980, 1.2f, 1.0f, 1.05}},
      {"below the low", 1700000000, 0.9, 1, {0.9f, 1699999980, 1.2f, 0.9f, 1.05}},
      {"earlier than the newest candle updates it",
       1699999000,
       1.15,
       1,
       {1.15f, 1699999980, 1.2f, 1.0f, 1.05}},
      {"at the boundary opens a candle", 1700000040, 1.3, 2, {1.3f, 1700000040, 1.3f, 1.3f, 1.3}},
      {"later opens at the period's start", 1700000075, 1.3, 2, {1.3f, 1700000040, 1.3f, 1.3f, 1.3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    chart_.OnTick(c.epoch, c.price);
    ASSERT_EQ(CandlesOf(chart_).size(), c.count);
    EXPECT_TRUE(testsupport::SameCandle(Newest(), c.newest));
  }
}

TEST_F(ChartTickTest, LiveUpdatesWaitForTheFirstLoad) {
  // Until Loaded is set, neither a price nor a bar touches the list.
  chart_.Loaded = false;
  chart_.OnTick(1700000040, 1.3);
  // Ohlc braces go close, epoch, high, low, open, open_time. The candle takes open_time as its
  // epoch, not the bar's own epoch.
  Ohlc bar{1.3, 1700000041, 1.4, 1.2, 1.25, 1700000040};
  chart_.OnTick(bar, false);
  EXPECT_EQ(CandlesOf(chart_).size(), 1u);

  chart_.Loaded = true;
  // Loaded but empty: neither kind of update creates a first candle, so an empty history stays
  // empty.
  chart_.WithCandles([&] { chart_.Candles.clear(); });
  chart_.OnTick(1700000040, 1.3);
  chart_.OnTick(bar, false);
  EXPECT_TRUE(CandlesOf(chart_).empty());
}

TEST_F(ChartTickTest, DerivBarOverwritesItsCandleOpensTheNextAndSkipsLateOnes) {
  // Same opening time: all four prices, the open too.
  chart_.OnTick(Ohlc{1.11, 1700000030, 1.3, 0.95, 1.07, 1699999980}, false);
  // The bar replaced every price of the candle, moving the open from 1.05 to 1.07. A Quotex price
  // would instead have folded into it.
  EXPECT_TRUE(testsupport::SameCandle(Newest(), {1.11f, 1699999980, 1.3f, 0.95f, 1.07}));
  // The next period exactly at its boundary opens a candle.
  chart_.OnTick(Ohlc{1.12, 1700000040, 1.12, 1.12, 1.12, 1700000040}, false);
  ASSERT_EQ(CandlesOf(chart_).size(), 2u);
  EXPECT_TRUE(testsupport::SameCandle(Newest(), {1.12f, 1700000040, 1.12f, 1.12f, 1.12}));
  // A bar older than the newest candle is late and changes nothing.
  chart_.OnTick(Ohlc{9, 1700000041, 9, 9, 9, 1699999980}, false);
  // That bar's open_time, 1699999980, is older than the newest candle's 1700000040, so the bar is
  // dropped even though its own epoch is newer.
  EXPECT_EQ(CandlesOf(chart_).size(), 2u);
  EXPECT_TRUE(testsupport::SameCandle(Newest(), {1.12f, 1700000040, 1.12f, 1.12f, 1.12}));
  // Deriv bars are taken only for a Deriv session.
  myclass->BrokerType = std::string("AngelOne");
  chart_.OnTick(Ohlc{2, 1700000100, 2, 2, 2, 1700000100}, false);
  EXPECT_EQ(CandlesOf(chart_).size(), 2u);
}

TEST_F(ChartTickTest, QuotexPricesQueueOneFoldedRepaintAndScrollOnTheUiThread) {
  chart_.PaintBox = &box_;
  chart_.Active = true;
  chart_.WithCandles([&] {
    chart_.Candles.clear();
    for (int i = 0; i < 200; ++i) chart_.Candles.push_back({1.1f, 1700000000 + 60 * i, 1.2f, 1.0f, 1.05});
  });
  // The socket thread hands over many prices while the UI thread is busy; it never waits.
  std::thread socket([&] {
    // Every price lies a minute past the newest candle, so all 100 open candles: 200 + 100 = 300.
    for (int i = 0; i < 100; ++i) chart_.OnTick(1700000000 + 60 * 200 + 60 * i, 1.1 + i * 0.0001);
  });
  socket.join();
  // OnTick on the socket thread changes the list at once but only queues the repaint for the UI
  // thread. So nothing has painted before pumping starts.
  EXPECT_EQ(box_.repaints.load(), 0);
  EXPECT_EQ(CandlesOf(chart_).size(), 300u);
  ASSERT_TRUE(PumpUntil([&] { return box_.repaints > 0; }));
  testsupport::PumpFor(std::chrono::milliseconds(20));
  // The 100 queued requests fold into a single repaint, even after further pumping.
  EXPECT_EQ(box_.repaints.load(), 1);
  const std::string sample = chart_.WithCandles([&] { return chart_.WidthSample; });
  // The expected scroll position comes from the paint box's 600-pixel width. Subtract the price
  // label's text width and 15, divide by 12 and truncate to get the slots. FirstVisible must then
  // put the newest of the 300 candles in the last slot: 300 − slots + 1.
  const int slots = static_cast<int>(static_cast<int>(600 - ui::Canvas().TextWidth(sample) - 15) / 12.0f);
  EXPECT_EQ(chart_.FirstVisible, 300 - slots + 1);

  // An inactive chart takes the price but neither scrolls nor repaints.
  chart_.Active = false;
  chart_.FirstVisible = 0;
  chart_.OnTick(1700000000 + 60 * 400, 1.5);
  testsupport::PumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(box_.repaints.load(), 1);
  EXPECT_EQ(chart_.FirstVisible, 0);
  EXPECT_EQ(CandlesOf(chart_).size(), 301u);
}

TEST(ChartPriceFormat, SamplesFollowTheIntegerDigitsAndTheDecimals) {
  struct Case {
    const char* openText;
    int32_t digit;
    const char* format;
    const char* height;
    const char* width;
  };
  // HeightSample has one zero per character of the open text up to and including its point (the
  // whole text when there is no point), plus Digit zeros. So "1.08123" gives 2 + 5 = 7 and "190"
  // gives 3 + 3 = 6. WidthSample is one zero longer unless the height sample is empty. PriceFormat
  // is ten '#', a point and Digit zeros.
  const Case cases[] = {
      {"1.08123", 5, "##########.00000", "0000000", "00000000"},
      {"1234.56", 2, "##########.00", "0000000", "00000000"},
      {"190", 3, "##########.000", "000000", "0000000"},  // no point: every character counts
      {"", 5, "##########.00000", "00000", "000000"},
      {"", 0, "##########.", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.openText);
    ChartEx chart;
    chart.Digit = c.digit;
    chart.ApplyPriceFormat(c.openText);
    EXPECT_EQ(chart.PriceFormat, c.format);
    EXPECT_EQ(chart.HeightSample, c.height);
    EXPECT_EQ(chart.WidthSample, c.width);
  }
}

TEST(ChartHistory, RepliesAreReadOldestFirstAndBrokenOnesAreRefused) {
  // The reply lists newest first, but the reader returns oldest first. A number sent as text, such
  // as "2.5", is read as that number.
  const auto deriv =
      ReadDerivCandles(R"({"candles":[{"epoch":120,"open":"2.5","high":3,"low":"x","close":2.75},)"
                       R"({"epoch":60,"open":1.25,"high":1.5,"low":1,"close":1.375}],"msg_type":"candles"})");
  ASSERT_TRUE(deriv);
  ASSERT_EQ(deriv->Candles.size(), 2u);
  EXPECT_TRUE(testsupport::SameCandle(deriv->Candles[0], {1.375f, 60, 1.5f, 1.0f, 1.25}));
  // A value that is no number reads as 0.
  EXPECT_TRUE(testsupport::SameCandle(deriv->Candles[1], {2.75f, 120, 3.0f, 0.0f, 2.5}));
  // NewestOpenText is the newest candle's open, kept as the reply's text.
  EXPECT_EQ(deriv->NewestOpenText, "2.5");

  // Quotex candle arrays go epoch, open, close, high, low, and arrive already oldest first.
  const auto quotex = ReadQuotexCandles(
      R"({"asset":"EURUSD","period":60,"history":[],"candles":[[60,1.1,1.2,1.3,1.0],[120,1.2,1.25,1.3,1.15]]})");
  ASSERT_TRUE(quotex);
  ASSERT_EQ(quotex->Candles.size(), 2u);
  EXPECT_TRUE(testsupport::SameCandle(quotex->Candles[1], {1.25f, 120, 1.3f, 1.15f, 1.2}));
  EXPECT_EQ(quotex->NewestOpenText, "1.2");

  const auto ticks =
      ReadDerivTicks(R"({"history":{"prices":[10.5,11],"times":[100,101]},"msg_type":"history"})");
  ASSERT_TRUE(ticks);
  // Each tick becomes a candle at the tick's time with all four prices equal to its price.
  EXPECT_TRUE(testsupport::SameCandle(ticks->Candles[1], {11.0f, 101, 11.0f, 11.0f, 11.0}));

  // Refused Deriv replies include empty or non-JSON text, an error reply, a candle without close,
  // and candles that are not an array. The other readers refuse a reply without asset, a candle
  // array of four values, and prices and times of unequal length.
  const char* refused[] = {"", "not json", R"({"error":{"message":"Input validation failed: granularity"}})",
                           R"({"candles":[{"epoch":60,"open":1,"high":1,"low":1}]})", R"({"candles":{}})"};
  for (const char* reply : refused) EXPECT_FALSE(ReadDerivCandles(reply)) << reply;
  EXPECT_FALSE(ReadQuotexCandles(R"({"period":60,"candles":[]})"));
  EXPECT_FALSE(ReadQuotexCandles(R"({"asset":"EURUSD","candles":[[60,1.1,1.2,1.3]]})"));
  EXPECT_FALSE(ReadDerivTicks(R"({"history":{"prices":[1,2],"times":[1]}})"));
  // An empty history is a history: it empties the chart.
  ASSERT_TRUE(ReadDerivCandles(R"({"candles":[]})"));
  EXPECT_TRUE(ReadDerivCandles(R"({"candles":[]})")->Candles.empty());
}

TEST(ChartHelpers, ExchangeCodesAndIndianDateTexts) {
  const std::pair<const char*, int> exchanges[] = {{"NSE", 1},  {"NFO", 2},  {"BSE", 3},
                                                   {"BFO", 4},  {"MCX", 5},  {"NCO", 7},
                                                   {"CDS", 13}, {"nse", -1}, {"", -1}};
  // Codes match exact upper-case text only; lower case or empty gives -1.
  for (const auto& [text, code] : exchanges) EXPECT_EQ(ExchangeEnum(text), code) << text;

  testsupport::ScopedTimeZone utc("UTC");
  // Under UTC, "2024-01-01 05:30:00" gives midnight UTC of that day. So the chart reads these
  // texts as five and a half hours ahead of UTC, whatever the local zone. That puts 00:10 five
  // hours twenty minutes before that midnight.
  EXPECT_EQ(ChartEx::stringToEpoch("2024-01-01 05:30:00", "%Y-%m-%d %H:%M:%S"), 1704067200);
  EXPECT_EQ(ChartEx::stringToEpoch("2024-01-01 00:10:00", "%Y-%m-%d %H:%M:%S"),
            1704067200 - 5 * 3600 - 20 * 60);
  // Text the format cannot read throws invalid_argument.
  EXPECT_THROW(ChartEx::stringToEpoch("yesterday", "%Y-%m-%d %H:%M:%S"), std::invalid_argument);
}

}  // namespace
