// Closing a tab while its chart's history load still waits for the broker: the chart leaves the
// list and the screen at once and is released only after the load has finished with it (run
// this under AddressSanitizer to see that nothing touches it afterwards).
#include <gtest/gtest.h>

#include <mutex>

#include "brokers/deriv_broker.h"
#include "brokers/fake_deriv_feed.h"
#include "chart_area_fixture.h"
#include "core/chart_hooks.h"

using testsupport::ChartAreaTest;
using testsupport::PumpUntil;

namespace {

// A Deriv candles reply for the request with this id: three one-minute candles.
std::string CandlesReply(uint64_t requestId) {
  nlohmann::json candles = nlohmann::json::array();
  for (int i = 0; i < 3; ++i)
    candles.push_back({{"epoch", 1700000000 + 60 * i},
                       {"open", 1.1 + 0.001 * i},
                       {"high", 1.102 + 0.001 * i},
                       {"low", 1.099 + 0.001 * i},
                       {"close", 1.101 + 0.001 * i}});
  return nlohmann::json{{"msg_type", "candles"}, {"req_id", requestId}, {"candles", candles}}.dump();
}

class ChartCloseDuringLoadTest : public ChartAreaTest {
 protected:
  void SetUp() override {
    ChartAreaTest::SetUp();
    myclass->BrokerType = std::string("Binary");
    myclass->CandleSubscriptions.Clear();
    myclass->PendingRequests.Clear();
    DerivCon->ReplyTimeout = std::chrono::milliseconds(5000);
    // The broker holds its replies until the test hands them over.
    DerivCon->SendFunction = feed_.Sender();
    myclass->BrokerConnected = true;
    feed_.SetResponder([this](const nlohmann::json& request) -> std::optional<std::string> {
      std::lock_guard lock(mutex_);
      held_.push_back(request.value("req_id", uint64_t{0}));
      return std::nullopt;
    });
  }
  void TearDown() override {
    DerivCon->SendFunction = nullptr;
    myclass->BrokerConnected = false;
    DerivCon->ReplyTimeout = kDerivReplyTimeout;
    myclass->CandleSubscriptions.Clear();
    myclass->PendingRequests.Clear();
    ChartAreaTest::TearDown();
  }

  // Answers every request the broker holds now; returns how many.
  std::size_t AnswerHeld() {
    std::vector<uint64_t> ids;
    {
      std::lock_guard lock(mutex_);
      ids.swap(held_);
    }
    for (uint64_t id : ids) testsupport::DispatchDerivReply(CandlesReply(id));
    return ids.size();
  }

  testsupport::FakeDerivFeed feed_;
  std::mutex mutex_;
  std::vector<uint64_t> held_;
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

}  // namespace
