// Chart history loads with the candle cache against the fake Deriv (over the real feed) and the
// fake Quotex (over the built socket module), the cache read back without a connection, failing
// replies and cache writes, and the live updates that reach real charts through the hooks.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "brokers/fake_quotex.h"
#include "brokers/http_client_broker.h"
#include "brokers/quotex_broker.h"
#include "brokers/quotex_callbacks.h"
#include "brokers/quotex_hooks.h"
#include "brokers/web_socket.h"
#include "chart/chart_feed_fixture.h"
#include "chart/chart_install.h"
#include "chart/chart_render.h"
#include "core/chart_hooks.h"
#include "core/logger.h"
#include "modules/socket_module.h"
#include "support/fake_controls.h"
#include "sys/module.h"
#include "ui/canvas.h"

using testsupport::CacheCandles;
using testsupport::CachedRows;
using testsupport::CandlesOf;
using testsupport::OldestFirst;
using testsupport::PumpUntil;
using testsupport::RunOffUiThread;
using testsupport::SameCandle;
using testsupport::SetUpChart;

namespace {

void Load(ChartEx& chart) {
  RunOffUiThread([&chart] {
    chart.LoadChart();
    return 0;
  });
}

// The slot the scroll-to-end rule puts first for a paint box of that width.
int ScrolledFirstVisible(const ChartEx& chart, double width) {
  const std::string sample = chart.WithCandles([&] { return chart.WidthSample; });
  const int room = static_cast<int>(width - ui::Canvas().TextWidth(sample) - 15 - chart.Shift);
  const int slots = static_cast<int>(room / chart.CandleStep);
  return std::max(0, static_cast<int>(CandlesOf(chart).size()) - slots + 1);
}

std::vector<Candle> ThreeCandles() {
  return {{1.5f, 1699999860, 1.6f, 1.4f, 1.45},
          {1.55f, 1699999920, 1.6f, 1.5f, 1.5},
          {1.52f, 1699999980, 1.56f, 1.51f, 1.55}};
}

// The first 600 candles: live updates may add candles as soon as the load has ended.
std::vector<Candle> History(const ChartEx& chart) {
  auto candles = CandlesOf(chart);
  if (candles.size() > 600) candles.resize(600);
  return candles;
}

void ExpectRows(const std::vector<testsupport::CachedRow>& rows, const std::vector<Candle>& candles) {
  ASSERT_EQ(rows.size(), candles.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(SameCandle(rows[i].candle, candles[i])) << i;
}

// The rows cached by a load are its history, but for the newest candle, which the live bars may
// change as soon as the load has ended: only its time is the same.
void ExpectRowsOfLoad(const std::vector<testsupport::CachedRow>& rows, const std::vector<Candle>& loaded) {
  ASSERT_EQ(rows.size(), loaded.size());
  ASSERT_FALSE(rows.empty());
  ExpectRows({rows.begin(), rows.end() - 1}, {loaded.begin(), loaded.end() - 1});
  EXPECT_EQ(rows.back().candle.Epoch, loaded.back().Epoch);
}

void ExpectSame(const std::vector<Candle>& actual, const std::vector<Candle>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_TRUE(SameCandle(actual[i], expected[i])) << i;
}

class ChartDerivLoadTest : public testsupport::ChartFeedTest {
 protected:
  void SetUp() override {
    ChartFeedTest::SetUp();
    ASSERT_TRUE(deriv_.Started());
    DerivCon->SendFunction = SendMessageWeb;
    // The history's reply (600 candles) may be slow to come on a loaded machine; the wait only
    // bounds a peer that never answers.
    DerivCon->ReplyTimeout = kDerivReplyTimeout;
    myclass->AccountType = std::string("Demo");
    ASSERT_TRUE(RunOffUiThread([this] {
      WebCon->Connect(deriv_.Url());
      return myclass->BrokerConnected.load();
    }));
    ShowChart(chart_, box_, "EURUSD", "frxEURUSD", 60);
  }

  testsupport::FakeDerivPeer deriv_;
  testsupport::FakePaintTarget box_{300, 600};
  ChartEx chart_;
};

TEST_F(ChartDerivLoadTest, HistoryIsShownCachedFollowedLiveAndReadBackWithoutConnection) {
  // A row of the other broker for the same instrument and time frame is never read for Deriv.
  CacheCandles("Quotex", "frxEURUSD", 60, {ThreeCandles()[0]});

  Load(chart_);
  EXPECT_TRUE(chart_.Loaded);
  const std::vector<Candle> loaded = History(chart_);
  ASSERT_EQ(loaded.size(), 600u);
  EXPECT_TRUE(OldestFirst(loaded));
  EXPECT_EQ(loaded.back().Epoch - loaded.front().Epoch, 599 * 60);
  EXPECT_EQ(chart_.PriceFormat, "##########.00000");
  EXPECT_EQ(chart_.HeightSample, "0000000");
  EXPECT_EQ(chart_.WidthSample, "00000000");
  EXPECT_EQ(chart_.FirstVisible, ScrolledFirstVisible(chart_, 600));
  EXPECT_GE(box_.repaints.load(), 1);
  EXPECT_TRUE(WebCon->CandleSubscriptions()->Contains("frxEURUSD60"));

  const auto rows = CachedRows("Binary", "frxEURUSD", 60);
  ExpectRowsOfLoad(rows, loaded);
  EXPECT_EQ(rows[0].openType, "real");
  EXPECT_EQ(rows[0].timeFrameType, "integer");
  EXPECT_EQ(rows[0].accountType, "Demo");

  // The subscription's bars reach the chart through the installed hook and repaint it.
  const int repaints = box_.repaints;
  ASSERT_TRUE(PumpUntil([&] {
    const auto now = CandlesOf(chart_);
    return now.size() > 600 || now.back().Close != loaded.back().Close;
  }));
  EXPECT_TRUE(OldestFirst(CandlesOf(chart_)));
  EXPECT_GT(box_.repaints.load(), repaints);

  // Without a connection the cache alone fills a chart, and a second read does not double it.
  WebCon->Close();
  ChartEx cached;
  SetUpChart(cached, "EURUSD", "frxEURUSD", 60);
  cached.PaintBox = &box_;
  cached.LoadChartWithoutConnection();
  cached.LoadChartWithoutConnection();
  const auto fromCache = CandlesOf(cached);
  ASSERT_EQ(fromCache.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(SameCandle(fromCache[i], rows[i].candle)) << i;
  EXPECT_EQ(cached.HeightSample, "0000000");
  EXPECT_EQ(cached.FirstVisible, ScrolledFirstVisible(cached, 600));
}

TEST_F(ChartDerivLoadTest, TickChartIsFilledFromTicksAndFollowsTheTickStream) {
  SetUpChart(chart_, "Volatility 100 Index", "R_100", kTickTimeFrame, 2);
  Load(chart_);
  const nlohmann::json subscribe = deriv_.NextRequest(R"({"ticks_history":"R_100")");
  EXPECT_EQ(subscribe.value("style", ""), "ticks");
  EXPECT_FALSE(subscribe.contains("granularity"));

  const std::vector<Candle> loaded = History(chart_);
  ASSERT_EQ(loaded.size(), 600u);
  EXPECT_EQ(loaded.back().Epoch - loaded.front().Epoch, 599);
  for (const Candle& c : loaded) {
    EXPECT_EQ(static_cast<float>(c.Open), c.Close);
    EXPECT_EQ(c.High, c.Close);
    EXPECT_EQ(c.Low, c.Close);
  }
  EXPECT_EQ(chart_.PriceFormat, "##########.00");
  EXPECT_EQ(chart_.HeightSample, "0000000");
  EXPECT_TRUE(WebCon->CandleSubscriptions()->Contains("R_1001"));
  // A tick in the newest candle's second may change it as soon as the load has ended.
  const auto rows = CachedRows("Binary", "R_100", kTickTimeFrame);
  ASSERT_EQ(rows.size(), 600u);
  ExpectRows({rows.begin(), rows.end() - 1}, {loaded.begin(), loaded.end() - 1});
  EXPECT_EQ(rows.back().candle.Epoch, loaded.back().Epoch);

  // The ticks of the active chart's instrument also move the price label.
  myclass->CurrentSymbol = std::string("Volatility 100 Index");
  myclass->CurrentSymbolValue = std::string("R_100");
  ASSERT_TRUE(PumpUntil([&] { return CandlesOf(chart_).size() >= 602 && !priceLabel.text.empty(); }));
  EXPECT_EQ(priceLabel.text.rfind("Volatility 100 Index 123", 0), 0u) << priceLabel.text;
  const auto live = CandlesOf(chart_);
  EXPECT_TRUE(OldestFirst(live));
  EXPECT_EQ(static_cast<float>(live.back().Open), live.back().High);
  EXPECT_EQ(live.back().Low, live.back().Close);
}

TEST_F(ChartDerivLoadTest, FailedHistoryKeepsCandlesAndCacheAndForgetsTheSubscription) {
  struct Case {
    const char* name;
    int32_t timeFrame;
    bool connected;
  };
  // 61 seconds is no granularity the broker offers: both requests are refused.
  for (const Case& c : {Case{"refused granularity", 61, true}, Case{"no reply", 60, false}}) {
    SCOPED_TRACE(c.name);
    SetUpChart(chart_, "EURUSD", "frxEURUSD", c.timeFrame);
    chart_.WithCandles([&] { chart_.Candles = ThreeCandles(); });
    CacheCandles("Binary", "frxEURUSD", c.timeFrame, ThreeCandles());
    if (!c.connected) {
      WebCon->Close();
      myclass->BrokerConnected = false;
      DerivCon->ReplyTimeout = std::chrono::milliseconds(200);
    }
    const int repaints = box_.repaints;
    const std::size_t logMark = GundraLog->Entries.size();

    Load(chart_);
    EXPECT_TRUE(chart_.Loaded);
    // With the feed down nothing is asked, so nothing waits out its time-out.
    if (!c.connected) {
      for (std::size_t i = logMark; i < GundraLog->Entries.size(); ++i)
        EXPECT_EQ(GundraLog->Entries[i]->Message.find("timed out"), std::string::npos)
            << GundraLog->Entries[i]->Message;
    }
    ExpectSame(CandlesOf(chart_), ThreeCandles());
    ExpectRows(CachedRows("Binary", "frxEURUSD", c.timeFrame), ThreeCandles());
    EXPECT_FALSE(WebCon->CandleSubscriptions()->Contains("frxEURUSD" + std::to_string(c.timeFrame)));
    EXPECT_GT(box_.repaints.load(), repaints);
  }
}

TEST_F(ChartDerivLoadTest, BrokerRefusesGranularitiesItDoesNotOffer) {
  const auto refused = RunOffUiThread([] { return DerivCon->SubscribeCandle("frxEURUSD", 1); });
  EXPECT_NE(refused->Error.find("granularity"), std::string::npos) << refused->Error;
  EXPECT_TRUE(refused->Payload.empty());
  const auto offered = RunOffUiThread([] { return DerivCon->SubscribeCandle("frxEURUSD", 120); });
  EXPECT_FALSE(offered->Payload.empty());
}

TEST_F(ChartDerivLoadTest, FailingCacheWriteRollsBackAndLeavesTheConnectionUsable) {
  SetUpChart(chart_, "EURUSD", "frxEURUSD", 120);
  CacheCandles("Binary", "frxEURUSD", 120, ThreeCandles());
  {
    // The tenth insert fails, after the delete and nine inserts went through.
    MainDatabaseSession session;
    session.Connection().Execute(
        "CREATE TRIGGER FailingDisk BEFORE INSERT ON LiveChartCandle WHEN (SELECT COUNT(*) FROM "
        "LiveChartCandle WHERE TimeFrame=120) >= 9 BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  }
  Load(chart_);
  EXPECT_TRUE(chart_.Loaded);
  EXPECT_EQ(CandlesOf(chart_).size(), 600u);
  ExpectRows(CachedRows("Binary", "frxEURUSD", 120), ThreeCandles());
  EXPECT_FALSE(myclass->Database->IsOpen());

  {
    MainDatabaseSession session;
    session.Connection().Execute("DROP TRIGGER FailingDisk");
  }
  Load(chart_);
  ExpectRowsOfLoad(CachedRows("Binary", "frxEURUSD", 120), History(chart_));
}

// Loads answered at once by a stand-in broker with as many one-minute candles as the test asks
// for, into a chart that does not scroll to its end.
class ChartReloadTest : public testsupport::ChartFeedTest {
 protected:
  void SetUp() override {
    ChartFeedTest::SetUp();
    SetBrokerResponder([this](const nlohmann::json& request) -> std::vector<std::string> {
      if (!request.contains("ticks_history")) return {};
      nlohmann::json candles = nlohmann::json::array();
      for (int i = 0; i < replyCandles_; ++i)
        candles.push_back({{"epoch", 1700000000 + 60 * i},
                           {"open", 1.1 + 0.0001 * (i % 7)},
                           {"high", 1.1009},
                           {"low", 1.0991},
                           {"close", 1.1 + 0.0001 * (i % 5)}});
      return {nlohmann::json{{"msg_type", "candles"}, {"req_id", request["req_id"]}, {"candles", candles}}
                  .dump()};
    });
    SetUpChart(chart(), "EURUSD", "frxEURUSD", 60);
    chart().ScrollToEnd = false;
    myclass->Charts = std::vector<ChartEx*>{&chart()};
  }

  ChartEx& chart() { return painted_.chart; }
  int32_t FirstVisible() {
    return chart().WithCandles([this] { return chart().FirstVisible; });
  }

  // Whether a candle body of either colour was painted.
  bool CandlesPainted() {
    const QImage image = painted_.Render();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) == chart().BullFillColor || image.pixel(x, y) == chart().BearFillColor)
          return true;
    return false;
  }

  std::atomic<int> replyCandles_{600};
  testsupport::PaintedChart painted_{600, 300};
};

TEST_F(ChartReloadTest, AReloadWithFewerCandlesBringsTheViewBackToTheCandles) {
  for (const int fewer : {100, 1}) {
    SCOPED_TRACE(fewer);
    replyCandles_ = 600;
    Load(chart());
    ASSERT_EQ(CandlesOf(chart()).size(), 600u);
    ASSERT_TRUE(CandlesPainted());
    const int32_t visible = chart().VisibleCount;
    ASSERT_GT(visible, 20);
    // The user has panned to the newest candles.
    chart().WithCandles([&] { chart().FirstVisible = 600 - visible; });

    replyCandles_ = fewer;
    Load(chart());
    ASSERT_EQ(CandlesOf(chart()).size(), static_cast<std::size_t>(fewer));
    EXPECT_GE(FirstVisible(), 0);
    EXPECT_LE(FirstVisible(), std::max(0, fewer - visible + 1));
    EXPECT_TRUE(CandlesPainted());
  }

  // Panning works again after such a reload: a drag to the right shows older candles.
  replyCandles_ = 600;
  Load(chart());
  chart().WithCandles([&] { chart().FirstVisible = 600 - chart().VisibleCount; });
  replyCandles_ = 100;
  Load(chart());
  const int32_t before = FirstVisible();
  ASSERT_GT(before, 3);
  chart().PaintBoxMouseDown(300, 100);
  chart().PaintBoxMouseMove(340, 100);
  chart().PaintBoxMouseUp(340, 100);
  EXPECT_LT(FirstVisible(), before);
}

// The whole Quotex road into a chart: web sign-in and socket against the fake Quotex through the
// built socket module; the first instrument list reloads every chart through the hook, and the
// broker's prices reach the charts on the module's thread.
class ChartQuotexLoadTest : public testsupport::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    ASSERT_NE(quotex_.Port(), 0);
    quotex_.Configure({{"historyCandles", 600}, {"tickMs", 40}});
    // The road's own waits: a tenth of the history wait (1 s) was too short for 600 candles on a
    // loaded machine, and the chart then loaded empty.
    ASSERT_TRUE(module_.Load(SARVELION_SOCKET_MODULE)) << module_.Error();
    auto ini = module_.Symbol<IniFunc>("Ini");
    ASSERT_TRUE(ini);
    ini(sys::Setting("SARVELION_QUOTEX_SOCKET_URL").c_str(), quotex_.Root().c_str(), OnOpenCallback,
        OnMessageCallback, OnErrorCallback, OnCloseCallback);
    QuotexCon->Send = module_.Symbol<SendMessageFunc>("SendMessage");
    QuotexCon->Connect = module_.Symbol<ConnectFunc>("Connect");
    clientBroker->ForgetSignIns();
    myclass->BrokerType = std::string("Quotex");
    // The account that signs in is the active one: its socket is authorized with its session.
    myclass->BrokerEmail = std::string("trader@example.com");
    myclass->AccountType = std::string("Demo");
    myclass->BrokerConnected = false;
    myclass->PendingHistory.Clear();
    SymbolCollection->Clear();
    getchart = true;
    orderclose = false;
    QuotexWindowHooks = QuotexHooks();
    InstallChartHooks();
  }
  void TearDown() override {
    // The module's thread delivers prices until its session ends: the close joins it, so no price
    // goes through the hooks taken back below.
    if (auto close = module_.Symbol<CloseFunc>("Close")) close();
    QuotexCon->Send = nullptr;
    QuotexCon->Connect = nullptr;
    module_.Unload();
    myclass->Charts = std::vector<ChartEx*>{};
    QuotexWindowHooks = QuotexHooks();
    ChartHook = ChartHooks{};
    myclass->BrokerConnected = false;
    SymbolCollection->Clear();
    ServiceTest::TearDown();
  }

  void SignIn() {
    auto done =
        std::async(std::launch::async, [] { return QuotexCon->Login("trader@example.com", "secret", true); });
    ASSERT_TRUE(PumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                          std::chrono::seconds(20)));
    ASSERT_TRUE(done.get()->Success);
  }

  testsupport::FakeQuotex quotex_;
  sys::Module module_;
  testsupport::FakePaintTarget box_{300, 600};
  ChartEx open_;
  ChartEx closed_;
};

TEST_F(ChartQuotexLoadTest, FirstInstrumentListLoadsAndCachesEveryChartAndPricesFollow) {
  SetUpChart(open_, "EURUSD", "EURUSD", 60);
  open_.PaintBox = &box_;
  open_.Active = true;
  // GBP/JPY is listed with its market closed: its chart keeps what the cache gave it.
  SetUpChart(closed_, "GBPJPY", "GBPJPY", 60, 3);
  closed_.PaintBox = &box_;
  CacheCandles("Quotex", "GBPJPY", 60, ThreeCandles());
  closed_.LoadChartWithoutConnection();
  myclass->Charts = std::vector<ChartEx*>{&open_, &closed_};

  SignIn();
  ASSERT_TRUE(PumpUntil([&] { return open_.Loaded && closed_.Loaded; }, std::chrono::seconds(15)));
  const std::vector<Candle> loaded = CandlesOf(open_);
  // The broker lists its candles oldest first; the chart keeps them so.
  ASSERT_GE(loaded.size(), 600u);
  EXPECT_TRUE(OldestFirst(loaded));
  const auto rows = CachedRows("Quotex", "EURUSD", 60);
  ASSERT_EQ(rows.size(), 600u);
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(SameCandle(rows[i].candle, loaded[i])) << i;
  EXPECT_EQ(rows[0].openType, "real");
  // Its prices still come (the broker streams every instrument) and add candles after them.
  const auto kept = CandlesOf(closed_);
  ASSERT_GE(kept.size(), 3u);
  ExpectSame({kept.begin(), kept.begin() + 3}, ThreeCandles());
  ExpectRows(CachedRows("Quotex", "GBPJPY", 60), ThreeCandles());

  // The broker's prices for EURUSD reach the chart: it moves past the history's last close.
  ASSERT_TRUE(PumpUntil([&] {
    const auto now = CandlesOf(open_);
    return now.size() > loaded.size() || now.back().Close != loaded.back().Close;
  }));
  const int repaints = box_.repaints;
  EXPECT_TRUE(PumpUntil([&] { return box_.repaints > repaints; }));
  EXPECT_TRUE(OldestFirst(CandlesOf(open_)));
}

}  // namespace
