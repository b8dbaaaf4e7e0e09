// A trader's first start and a Deriv account, through the windows only: log in, add the account
// by token, watch the chart fill and move, pick an instrument, price and buy an Up contract, and
// follow the order from the open-order grid to the history grid, reported to the service twice.
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <cstdlib>

#include "core/symbol_view_model.h"
#include "e2e_fixture.h"
#include "terminal/deriv_trade_panel.h"

namespace testsupport {

namespace {

using DerivEndToEndTest = EndToEndTest;

std::size_t CandleCount(const ChartEx* chart) {
  return chart->WithCandles([chart] { return chart->Candles.size(); });
}
Candle LastCandle(const ChartEx* chart) {
  return chart->WithCandles([chart] { return chart->Candles.back(); });
}

TEST_F(DerivEndToEndTest, FirstStartThenADerivOrderFromPriceToHistory) {
  StartTerminal();
  // An empty data folder: the login window first, the add-account window behind it.
  auto* login = Visible<TLoginWindow>("LoginWindow");
  ASSERT_NE(login, nullptr);
  EXPECT_NE(Visible<TForm65>("Form65"), nullptr);
  EXPECT_EQ(Form60->ListView1->count(), 0);
  LogInThroughTheLoginWindow();
  const auto logins = RestBodies("api/brelvoint/LoginUser1");
  ASSERT_FALSE(logins.empty());
  EXPECT_EQ(logins.back().dump().find("service-secret") != std::string::npos, true);
  EXPECT_EQ(Form60->LoginButton->text(), QStringLiteral("Service User"));

  AddDerivAccount("good-token");
  ASSERT_TRUE(PumpUntil([] { return Form60->ListView1->count() == 1; }, std::chrono::seconds(5)));
  EXPECT_EQ(Form60->ListView1->item(0)->text(), QStringLiteral("VRTC1234567"));
  EXPECT_TRUE(PumpUntil([] { return Form60->RiseFallPanel->isVisible(); }, std::chrono::seconds(5)));

  // The chart fills with history and its last candle follows the live bars, on screen too.
  ASSERT_TRUE(PumpUntil([] { return chart1 && CandleCount(chart1) >= 100; }, std::chrono::seconds(15)));
  EXPECT_EQ(chart1->SymbolValue, "frxEURUSD");
  // The status bar's clock tick shows the feed's state.
  EXPECT_TRUE(PumpUntil([] { return Form60->ConnectionLabel1->text() == QStringLiteral("Connected"); }));
  const Candle before = LastCandle(chart1);
  const QImage drawnBefore = Painted(Form60->PaintBox1);
  ASSERT_TRUE(PumpUntil(
      [&] {
        const Candle now = LastCandle(chart1);
        return now.Close != before.Close || now.Epoch != before.Epoch;
      },
      std::chrono::seconds(5)));
  EXPECT_NE(Painted(Form60->PaintBox1), drawnBefore);

  // The symbol picker lists the broker's instruments; a click opens that chart.
  OpenChartFromPicker("R_100");
  ASSERT_TRUE(PumpUntil([] { return chart1 && chart1->SymbolValue == "R_100" && CandleCount(chart1) > 0; },
                        std::chrono::seconds(15)));
  EXPECT_EQ(Form60->SharedCharts.Size(), 2u);

  // A stake prices both sides; Up buys the shown instrument.
  TFrame65* panel = Form60->RiseFallPanel;
  TypeInto(panel->Edit1, QStringLiteral("10"));
  ASSERT_TRUE(PumpUntil(
      [] {
        return Form60->RiseLabel->text() == QStringLiteral("Payout $19.5") &&
               Form60->FallLabel->text() == QStringLiteral("Payout $19.5") && Form60->RiseButton->isEnabled();
      },
      std::chrono::seconds(10)))
      << Form60->RiseLabel->text().toStdString();
  Click(Form60->RiseButton);
  ASSERT_TRUE(PumpUntil([] { return OrderViewModel->GetOrderCount() == 1; }, std::chrono::seconds(10)));
  const OrdersListView open = OrderViewModel->GetOrder(0);
  EXPECT_EQ(open.Symbol, "Volatility 100 Index");
  EXPECT_EQ(open.Amount, 10);
  EXPECT_EQ(open.Type, "Higher");
  // The open-order grid shows it (its tab chosen as a user would).
  Form60->PositionTab->setCurrentWidget(Form60->TabItem5);
  EXPECT_TRUE(PumpUntil([] { return Form60->OrderGrid->isVisible(); }));
  // The README's picture: live candles, the open order and the trade panel, on the X screen.
  if (const char* dir = std::getenv("SARVELION_SCREENSHOT_DIR")) {
    Click(Form60->MaximizeButton);
    PumpFor(std::chrono::milliseconds(700));
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(dir) +
                                                         "/main_window_live.png");
  }
  Form60->PositionTab->setCurrentWidget(Form60->TabItem6);
  ASSERT_TRUE(PumpUntil([] { return Form60->HistoryOrderGrid->isVisible(); }));
  const QImage emptyHistory = Painted(Form60->HistoryOrderGrid);

  ASSERT_TRUE(service_->WaitForSocketMessages("addopenorder", 1));
  const auto reports = service_->SocketMessages("addopenorder");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].dump().find(open.OrderId), std::string::npos);

  // The settlement moves it to the history grid and reports it again.
  ASSERT_TRUE(PumpUntil([&] { return OrderViewModelHistory->Get(open.OrderId).Found; },
                        std::chrono::milliseconds(kSettleMs + 10000)));
  EXPECT_TRUE(PumpUntil([&] { return !OrderViewModel->Get(open.OrderId).Found; }))
      << "the settled order stays in the open-order grid";
  ASSERT_TRUE(service_->WaitForSocketMessages("addhistoryorder", 1));
  const auto closed = service_->SocketMessages("addhistoryorder");
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_NE(closed[0].dump().find(open.OrderId), std::string::npos);
  EXPECT_TRUE(PumpUntil([&] { return Painted(Form60->HistoryOrderGrid) != emptyHistory; }))
      << "the history grid does not show the settled order";
}

}  // namespace
}  // namespace testsupport
