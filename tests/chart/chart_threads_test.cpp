// One chart under all its threads at once: Quotex prices from a socket thread, history loads on
// pool tasks, Deriv bars and cache reads on the UI thread, and paints there that must always see
// a whole candle list. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "chart/chart_feed_fixture.h"
#include "concurrency/pool.h"
#include "core/chart_hooks.h"
#include "ui/canvas.h"

using testsupport::CandlesOf;
using testsupport::PumpUntil;

namespace {

constexpr int32_t kTimeFrame = 60;
constexpr int32_t kHistoryEnd = 1700000000;

bool HasInk(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
  return false;
}

// Stands for the chart paint box: each repaint paints the chart into an image, as the paint
// box does, and takes a copy under the chart's guard to check that the list it sees is whole.
class SnapshotPaintTarget : public ui::PaintTarget {
 public:
  explicit SnapshotPaintTarget(ChartEx& chart) : chart_(chart) {}
  void Repaint() override {
    if (!ui::IsUiThread()) offUiThread++;
    QImage image(800, 400, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
      QPainter painter(&image);
      ui::Canvas canvas(painter);
      chart_.PaintBox1Paint(canvas);
    }
    if (HasInk(image)) inked++;
    const auto [candles, first, height, width] = chart_.WithCandles([&] {
      return std::tuple(chart_.Candles, chart_.FirstVisible, chart_.HeightSample, chart_.WidthSample);
    });
    if (!testsupport::OldestFirst(candles) || first < 0 || first > static_cast<int>(candles.size()) ||
        width != height + "0")
      broken++;
    paints++;
  }
  double Width() const override { return 800; }
  double Height() const override { return 400; }

  std::atomic<int> paints{0};
  std::atomic<int> inked{0};
  std::atomic<int> broken{0};
  std::atomic<int> offUiThread{0};

 private:
  ChartEx& chart_;
};

std::string HistoryReply(const nlohmann::json& request) {
  nlohmann::json candles = nlohmann::json::array();
  const int count = request.value("count", 1);
  for (int i = count - 1; i >= 0; --i) {
    const double open = 1.1 + (i % 9) * 0.0001;
    candles.push_back({{"epoch", kHistoryEnd - i * kTimeFrame},
                       {"open", open},
                       {"high", open + 0.0003},
                       {"low", open - 0.0002},
                       {"close", open + 0.0001}});
  }
  return nlohmann::json{
      {"candles", candles}, {"echo_req", request}, {"msg_type", "candles"}, {"req_id", request["req_id"]}}
      .dump();
}

std::string OhlcMessage(int32_t openTime, double close) {
  return nlohmann::json{{"msg_type", "ohlc"},
                        {"ohlc",
                         {{"close", std::to_string(close)},
                          {"epoch", openTime + 1},
                          {"granularity", kTimeFrame},
                          {"high", std::to_string(close + 0.0002)},
                          {"low", std::to_string(close - 0.0002)},
                          {"open", "1.1"},
                          {"open_time", openTime},
                          {"symbol", "frxEURUSD"}}}}
      .dump();
}

class ChartThreadsTest : public testsupport::ChartFeedTest {
 protected:
  void SetUp() override {
    ChartFeedTest::SetUp();
    SetBrokerResponder([](const nlohmann::json& request) -> std::vector<std::string> {
      if (!request.contains("ticks_history")) return {};
      return {HistoryReply(request)};
    });
    ShowChart(chart_, box_, "EURUSD", "frxEURUSD", kTimeFrame);
  }

  ChartEx chart_;
  SnapshotPaintTarget box_{chart_};
};

TEST_F(ChartThreadsTest, TicksLoadsBarsAndPaintsRunTogetherOnTheirOwnThreads) {
  chart_.LoadChartWithoutConnection();
  std::atomic<int> loadsDone{0};
  constexpr int kLoads = 6;
  for (int i = 0; i < kLoads; ++i) {
    concurrency::RunTask([&] {
      chart_.LoadChart();
      loadsDone++;
    });
  }

  std::atomic<bool> socketDone{false};
  std::thread socket([&] {
    // Prices run on from the history's end, opening a candle every tenth price.
    for (int i = 0; i < 3000; ++i) {
      QuotexWindowHooks.ChartOnTick(&chart_, kHistoryEnd + 6 * i, 1.1 + (i % 50) * 0.00001);
      if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    socketDone = true;
  });
  std::thread feed([&] {
    // The web-socket client hands Deriv bars to the UI thread without waiting.
    for (int i = 0; i < 200; ++i) {
      const std::string bar = OhlcMessage(kHistoryEnd + kTimeFrame * (i / 20), 1.1 + i * 0.00001);
      ui::Queue([bar] { WebCon->OnMessage(bar); });
      if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  int cacheReads = 0;
  ASSERT_TRUE(PumpUntil(
      [&] {
        // The chart list reads the cache on the UI thread meanwhile.
        if (cacheReads < 20 && ++cacheReads % 4 == 0) chart_.LoadChartWithoutConnection();
        return loadsDone == kLoads && socketDone;
      },
      std::chrono::seconds(60)));
  socket.join();
  feed.join();
  testsupport::PumpFor(std::chrono::milliseconds(50));

  EXPECT_GT(box_.paints.load(), 0);
  EXPECT_GT(box_.inked.load(), 0);
  EXPECT_EQ(box_.broken.load(), 0);
  EXPECT_EQ(box_.offUiThread.load(), 0);
  EXPECT_TRUE(chart_.Loaded);
  const auto candles = CandlesOf(chart_);
  EXPECT_GE(candles.size(), 600u);
  EXPECT_TRUE(testsupport::OldestFirst(candles));
  EXPECT_EQ(testsupport::CachedRows("Binary", "frxEURUSD", kTimeFrame).size(), 600u);
}

}  // namespace
