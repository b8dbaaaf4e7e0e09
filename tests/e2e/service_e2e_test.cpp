// The service's side of a trader's day, through the windows: a publisher's signal copied once
// onto a copier's Deriv account, and a restart that finds the layout, the options and the
// accounts the trader left.
#include <QCheckBox>
#include <QPointer>
#include <QRadioButton>
#include <nlohmann/json.hpp>

#include "core/symbol_view_model.h"
#include "e2e_fixture.h"
#include "terminal/deriv_trade_panel.h"
#include "terminal/option_window.h"

namespace testsupport {
namespace {

using nlohmann::json;

class ServiceEndToEnd : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    myclass->CopierCol.With([](std::vector<std::string>& list) { list.clear(); });
  }

  // A returning user whose Deriv account is up.
  void StartWithDerivAccount() {
    StartTerminal();
    LogInThroughTheLoginWindow();
    AddDerivAccount("good-token");
    ASSERT_TRUE(PumpUntil([] { return Form60->RiseFallPanel->isVisible(); }));
  }

  // Opens the options from the navigation pane, changes them through change and presses OK.
  void ChangeOptions(const std::function<void(TOptionWindow&)>& change) {
    Click(Form60->OptionButton);
    // The window is released once it closes.
    QPointer<TOptionWindow> options = Visible<TOptionWindow>("OptionWindow");
    ASSERT_FALSE(options.isNull());
    change(*options);
    Click(options->OkButton);
    EXPECT_TRUE(options.isNull() || !options->isVisible());
  }
};

TEST_F(ServiceEndToEnd, ACopySignalIsBoughtOnceAndReportedWithItsPublishersIds) {
  service_->Script(
      {{"rest",
        {{"POST api/brelvoint/GetAcc1",
          {{"status", 200},
           {"body",
            {{"isPublisher", false}, {"accountId", ""}, {"copierCol", json::array({"pub-e2e"})}}}}}}}});
  StartWithDerivAccount();
  ChangeOptions([](TOptionWindow& options) {
    Click(options.CopyTradingEnabled);
    ASSERT_TRUE(options.CopyTradingEnabled->isChecked());
    if (options.TradeAmountFromPublisher->isChecked()) Click(options.TradeAmountFromPublisher);
    Click(options.OwnFixedCopyEnabled);
    TypeInto(options.OwnFixedCopyAmount, QStringLiteral("4"));
  });

  const std::string buy =
      R"({"buy":1,"price":50,"parameters":{"amount":3,"basis":"stake","contract_type":"CALL",)"
      R"("currency":"USD","duration":5,"duration_unit":"t","symbol":"R_100"},"req_id":9})";
  const json signal = {{"Type", "sendmessagepublisher"},
                       {"IsSuccess", true},
                       {"signal", {{"SignalId", "pub-e2e"}, {"OrderId", 880001}, {"Buy", buy}}}};
  service_->Push(signal);
  // The peers' records are read once the window shows the order: the copy's road passes through
  // the UI thread, which must not be kept waiting meanwhile.
  ASSERT_TRUE(PumpUntil([] { return OrderViewModel->GetOrderCount() == 1; }, std::chrono::seconds(15)));
  const json bought = deriv_->NextRequest(R"({"buy")");
  ASSERT_FALSE(bought.is_null());
  EXPECT_EQ(bought["parameters"]["amount"], 4);
  const OrdersListView copy = OrderViewModel->GetOrder(0);
  EXPECT_EQ(copy.Source, CopiedOrder);
  ASSERT_TRUE(PumpUntil([&] { return !ReportsOf("addopenorder", copy.OrderId).empty(); }));
  const json record = Record(ReportsOf("addopenorder", copy.OrderId)[0]);
  EXPECT_EQ(record["StrategyId"], "pub-e2e");
  EXPECT_EQ(record["PublisherOrderId"], "880001");
  EXPECT_EQ(record["Source"], CopiedOrder);

  // The service's copy list and the same signal again: nothing more is bought.
  service_->Push({{"Type", "getallcopyorders"},
                  {"IsSuccess", true},
                  {"message1", {{{"SignalId", "pub-e2e"}, {"OrderId", 880001}, {"Buy", buy}}}}});
  service_->Push(signal);
  PumpFor(std::chrono::milliseconds(1500));
  EXPECT_TRUE(deriv_->NextRequest(R"({"buy")", 100).is_null()) << "the copied signal was bought again";
  EXPECT_EQ(OrderViewModel->GetOrderCount() + OrderViewModelHistory->GetOrderCount(), 1);
}

TEST_F(ServiceEndToEnd, ARestartFindsTheLayoutTheOptionsAndTheAccounts) {
  StartWithDerivAccount();
  // A second chart from the symbol picker, then options changed.
  OpenChartFromPicker("R_100");
  ChangeOptions([](TOptionWindow& options) {
    Click(options.CopyTradingEnabled);
    if (options.TradeAmountFromPublisher->isChecked()) Click(options.TradeAmountFromPublisher);
    Click(options.OwnFixedCopyEnabled);
    TypeInto(options.OwnFixedCopyAmount, QStringLiteral("7"));
  });

  StopTerminal();
  StartTerminal();
  // No login window: the stored login and the stored active account start the session.
  EXPECT_EQ(Visible<QWidget>("LoginWindow"), nullptr);
  EXPECT_EQ(Visible<QWidget>("Form65"), nullptr);
  ASSERT_EQ(Form60->ListView1->count(), 1);
  EXPECT_EQ(Form60->ListView1->item(0)->text(), QStringLiteral("VRTC1234567"));
  EXPECT_TRUE(Form60->RiseFallPanel->isVisible());
  const auto& charts = Form60->SharedCharts.All();
  ASSERT_EQ(charts.size(), 2u);
  EXPECT_EQ(charts[0]->SymbolValue, "frxEURUSD");
  EXPECT_EQ(charts[1]->SymbolValue, "R_100");
  ASSERT_TRUE(PumpUntil([] { return Logged("Deriv broker logged in successfully account id: VRTC1234567"); },
                        std::chrono::seconds(20)));

  Click(Form60->OptionButton);
  auto* options = Visible<TOptionWindow>("OptionWindow");
  ASSERT_NE(options, nullptr);
  EXPECT_TRUE(options->CopyTradingEnabled->isChecked());
  EXPECT_TRUE(options->OwnFixedCopyEnabled->isChecked());
  EXPECT_EQ(options->OwnFixedCopyAmount->text(), QStringLiteral("7"));
  Click(options->Button1);
}

}  // namespace
}  // namespace testsupport
