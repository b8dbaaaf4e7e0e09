// A chart's history load still waiting for the broker when the user moves on: closing its tab
// takes the chart off the list and the screen at once and releases it only after the load has
// finished with it (run this under AddressSanitizer to see that nothing touches it afterwards);
// choosing another time frame makes the older load's late reply count for nothing.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QToolButton>
#include <algorithm>
#include <mutex>

#include "brokers/deriv_broker.h"
#include "brokers/fake_deriv_feed.h"
#include "brokers/web_socket.h"
#include "chart_area_fixture.h"
#include "core/chart_hooks.h"

using testsupport::ChartAreaTest;
using testsupport::PumpUntil;

namespace {

// A Deriv candles reply to the request: three candles of its granularity.
std::string CandlesReply(const nlohmann::json& request) {
  const int64_t granularity = request.value("granularity", int64_t{60});
  nlohmann::json candles = nlohmann::json::array();
  for (int i = 0; i < 3; ++i)
    candles.push_back({{"epoch", 1700000000 + granularity * i},
                       {"open", 1.1 + 0.001 * i},
                       {"high", 1.102 + 0.001 * i},
                       {"low", 1.099 + 0.001 * i},
                       {"close", 1.101 + 0.001 * i}});
  return nlohmann::json{
      {"msg_type", "candles"}, {"req_id", request.value("req_id", uint64_t{0})}, {"candles", candles}}
      .dump();
}

class ChartCloseDuringLoadTest : public ChartAreaTest {
 protected:
  void SetUp() override {
    ChartAreaTest::SetUp();
    myclass->BrokerType = std::string("Binary");
    WebCon->CandleSubscriptions()->Clear();
    myclass->PendingRequests.Clear();
    DerivCon->ReplyTimeout = std::chrono::milliseconds(5000);
    // The broker holds its replies until the test hands them over.
    DerivCon->SendFunction = feed_.Sender();
    session_ = BrokerSession::Begin("Binary", "CR900001", "Demo", 1089);
    myclass->BrokerConnected = true;
    feed_.SetResponder([this](const nlohmann::json& request) -> std::optional<std::string> {
      std::lock_guard lock(mutex_);
      held_.push_back(request);
      return std::nullopt;
    });
  }
  void TearDown() override {
    session_->End();
    DerivCon->SendFunction = nullptr;
    myclass->BrokerConnected = false;
    DerivCon->ReplyTimeout = kDerivReplyTimeout;
    WebCon->CandleSubscriptions()->Clear();
    myclass->PendingRequests.Clear();
    ChartAreaTest::TearDown();
  }

  // Answers the requests the broker holds now, those of one granularity when one is given;
  // returns how many.
  std::size_t AnswerHeld(int64_t granularity = 0) {
    std::vector<nlohmann::json> requests;
    {
      std::lock_guard lock(mutex_);
      const auto kept = std::stable_partition(held_.begin(), held_.end(), [&](const nlohmann::json& r) {
        return granularity != 0 && r.value("granularity", int64_t{0}) != granularity;
      });
      requests.assign(kept, held_.end());
      held_.erase(kept, held_.end());
    }
    for (const auto& request : requests) testsupport::DispatchDerivReply(CandlesReply(request));
    return requests.size();
  }

  std::size_t HeldCount() {
    std::lock_guard lock(mutex_);
    return held_.size();
  }

  testsupport::FakeDerivFeed feed_;
  std::shared_ptr<BrokerSession> session_;
  std::mutex mutex_;
  std::vector<nlohmann::json> held_;
};

TEST_F(ChartCloseDuringLoadTest, TheClosedChartIsReleasedOnlyAfterItsLoadFinished) {
  window().LoadTimeFrames();
  ChartEx* made = window().NewChar(true, true, "EURUSD", "frxEURUSD", "NSE", "Binary", 60, "", 5, 0.00001, 0,
                                   "RGB(0, 128, 128)", "RGB(255, 99, 71)", false, true, 2.0, true);
  ASSERT_NE(made, nullptr);
  const std::weak_ptr<ChartEx> chart = window().SharedCharts.Find(made);
  // The load waits for the broker's answer to its stream request.
  ASSERT_TRUE(PumpUntil([&] { return feed_.SentCount() >= 1; }));

  testsupport::Press(window().TabHeader1, TabCentre(0), Qt::RightButton);
  ASSERT_TRUE(testsupport::ClickMenuItem(window().CloseChartPopupMenu, "Close"));
  EXPECT_TRUE(myclass->Charts.Get().empty());
  EXPECT_EQ(chart1, nullptr);
  // The load still holds the chart.
  EXPECT_FALSE(chart.expired());

  // The broker answers the stream and then the history; the load fills the closed chart,
  // writes the cache and lets go of it.
  ASSERT_TRUE(PumpUntil([&] {
    AnswerHeld();
    return chart.expired();
  }));
  EXPECT_EQ(feed_.SentCount(), 2u);
  // The release queued to the UI thread runs; nothing paints or ticks the chart afterwards.
  testsupport::PumpFor(std::chrono::milliseconds(50));
  Ohlc bar;
  bar.Close = 1.2;
  bar.Epoch = 1700000180;
  TickCharts("frxEURUSD", 60, bar);
  window().PaintBox1->repaint();
  EXPECT_EQ(chart1, nullptr);
}

TEST_F(ChartCloseDuringLoadTest, ALateReplyForAnEarlierTimeFrameIsDropped) {
  window().LoadTimeFrames();
  ASSERT_NE(window().NewChar(true, true, "EURUSD", "frxEURUSD", "NSE", "Binary", 60, "", 5, 0.00001, 0,
                             "RGB(0, 128, 128)", "RGB(255, 99, 71)", false, true, 2.0, true),
            nullptr);
  // The one-minute load has its stream and waits for its history.
  ASSERT_TRUE(PumpUntil([&] { return HeldCount() == 1; }));
  AnswerHeld();
  ASSERT_TRUE(PumpUntil([&] { return feed_.SentCount() == 2 && HeldCount() == 1; }));

  // The user picks two minutes; that load is answered at once, and only then does the
  // one-minute history arrive.
  testsupport::Click(window().TimeFrameButton);
  QListWidget& list = *window().TimeList;
  const auto items = list.findItems(QStringLiteral("Minute2"), Qt::MatchExactly);
  ASSERT_EQ(items.size(), 1);
  testsupport::Click(list.viewport(), list.visualItemRect(items[0]).center());
  ASSERT_EQ(chart1->TimeFrame, 120);
  ASSERT_TRUE(PumpUntil([&] {
    AnswerHeld(120);
    return feed_.SentCount() == 4 && HeldCount() == 1 && chart1->Loaded;
  }));
  auto spacing = [] {
    return chart1->WithCandles(
        [] { return chart1->Candles.size() == 3 ? chart1->Candles[1].Epoch - chart1->Candles[0].Epoch : 0; });
  };
  ASSERT_EQ(spacing(), 120);
  EXPECT_EQ(AnswerHeld(60), 1u);
  ASSERT_TRUE(testsupport::FinishBackgroundTasks());
  testsupport::PumpFor(std::chrono::milliseconds(20));

  EXPECT_EQ(spacing(), 120);
  EXPECT_TRUE(chart1->Loaded);
}

}  // namespace
