// The Deriv feed's test set-up with real charts behind the chart hooks: one chart shown on a
// paint target and listed as the only open chart, the candle subscriptions forgotten.
#pragma once

#include "brokers/deriv_feed_fixture.h"
#include "brokers/quotex_hooks.h"
#include "brokers/web_socket.h"
#include "chart/chart_install.h"
#include "chart/chart_test_support.h"

namespace testsupport {

class ChartFeedTest : public DerivFeedTest {
 protected:
  void SetUp() override {
    DerivFeedTest::SetUp();
    InstallChartHooks();
    WebCon->CandleSubscriptions()->Clear();
    // The fake broker answers as a connected feed would; charts load only from a connected one.
    myclass->BrokerConnected = true;
  }
  void TearDown() override {
    myclass->BrokerConnected = false;
    QuotexWindowHooks = QuotexHooks();
    WebCon->CandleSubscriptions()->Clear();
    DerivFeedTest::TearDown();
  }

  // The chart shown on target: active, and the only chart of Static.Charts.
  static void ShowChart(ChartEx& chart, ui::PaintTarget& target, const std::string& symbol,
                        const std::string& symbolValue, int32_t timeFrame) {
    SetUpChart(chart, symbol, symbolValue, timeFrame);
    chart.PaintBox = &target;
    chart.Active = true;
    myclass->Charts = std::vector<ChartEx*>{&chart};
  }
};

}  // namespace testsupport
