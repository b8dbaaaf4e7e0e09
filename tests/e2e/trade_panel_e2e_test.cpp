// Up and Down through the windows on both brokers: a double click places one order, a Quotex
// account in reais followed by a Deriv one prices and buys in the Deriv account's currency, and
// a stake above 100 is bought.
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "core/symbol_view_model.h"
#include "e2e_fixture.h"
#include "terminal/deriv_trade_panel.h"
#include "terminal/quotex_trade_panel.h"

namespace testsupport {
namespace {

using TradePanelEndToEndTest = EndToEndTest;

// A double click as X11 delivers it: press, release, press, the double-click event, release.
void DoubleClick(QWidget* button) {
  const QPoint middle(button->width() / 2, button->height() / 2);
  QTest::mouseClick(button, Qt::LeftButton, {}, middle);
  QTest::mousePress(button, Qt::LeftButton, {}, middle);
  QTest::mouseDClick(button, Qt::LeftButton, {}, middle);
  QTest::mouseRelease(button, Qt::LeftButton, {}, middle);
}

TEST_F(TradePanelEndToEndTest, ADoubleClickIsOneOrderOnBothBrokersInTheActiveAccountsCurrency) {
  quotex_->Configure({{"pin", "246810"}, {"password", "secret"}, {"currencyCode", "BRL"}});
  StartTerminal();
  LogInThroughTheLoginWindow();

  AddQuotexAccount();
  QComboBox* expiry = Form60->QuotexPanel->ComboBox1;
  ASSERT_TRUE(PumpUntil([expiry] { return expiry->count() > 0; }, std::chrono::seconds(15)));
  TypeInto(Form60->QuotexPanel->Edit1, QStringLiteral("10"));
  ASSERT_TRUE(PumpUntil([] { return Form60->RiseLabel->text().startsWith(QStringLiteral("Payout $ ")); }))
      << Form60->RiseLabel->text().toStdString();
  DoubleClick(Form60->RiseButton);
  ASSERT_TRUE(PumpUntil([] { return OrderViewModel->GetOrderCount() == 1; }, std::chrono::seconds(10)));
  EXPECT_FALSE(quotex_->Next("SOCKET orders/open ").empty());
  EXPECT_TRUE(quotex_->Next("SOCKET orders/open ", 1000).empty()) << "the double click placed two orders";
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 1);

  // The Deriv account added after it is the active one, with its own currency.
  AddDerivAccount("good-token");
  ASSERT_TRUE(PumpUntil([] { return Form60->RiseFallPanel->isVisible(); }, std::chrono::seconds(10)));
  TFrame65* panel = Form60->RiseFallPanel;
  TypeInto(panel->Edit1, QStringLiteral("150"));
  ASSERT_TRUE(PumpUntil(
      [] {
        return Form60->RiseLabel->text() == QStringLiteral("Payout $292.5") &&
               Form60->RiseButton->isEnabled();
      },
      std::chrono::seconds(15)))
      << Form60->RiseLabel->text().toStdString();
  nlohmann::json proposal;
  do {
    proposal = deriv_->NextRequest(R"({"proposal")");
    ASSERT_FALSE(proposal.is_null()) << "no proposal for a stake of 150";
    EXPECT_EQ(proposal["currency"], "USD");
  } while (proposal["amount"] != 150.0);

  // The footer shows the Deriv account's currency: it paints as it does for "USD", not for "BRL".
  const QImage footer = Painted(Form60->OrderGrid);
  const std::string currency = myclass->Currency.Get();
  myclass->Currency = std::string("BRL");
  const QImage inReais = Painted(Form60->OrderGrid);
  myclass->Currency = std::string("USD");
  const QImage inDollars = Painted(Form60->OrderGrid);
  myclass->Currency = currency;
  EXPECT_NE(footer, inReais);
  EXPECT_EQ(footer, inDollars);

  DoubleClick(Form60->RiseButton);
  const nlohmann::json buy = deriv_->NextRequest(R"({"buy")");
  ASSERT_FALSE(buy.is_null());
  EXPECT_EQ(buy["price"], 150.0);
  EXPECT_EQ(buy["parameters"]["currency"], "USD");
  // The fake's first contract.
  ASSERT_TRUE(PumpUntil([] { return Logged("Order opened successfully Id: 250000000001"); },
                        std::chrono::seconds(10)))
      << "the buy of a stake of 150 was refused";
  EXPECT_TRUE(deriv_->NextRequest(R"({"buy")", 1000).is_null()) << "the double click bought twice";
  EXPECT_FALSE(Logged("Order opened successfully Id: 250000000002"));

  // The trade area as a trader sees it, with a payout and with a message of two lines.
  if (const char* dir = std::getenv("SARVELION_SCREENSHOT_DIR")) {
    const QString folder = QString::fromLocal8Bit(dir);
    const QRect rise = Form60->RiseButton->geometry();
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/trade_panel_payout.png");
    TypeInto(panel->Edit2, QStringLiteral("2.5"));
    ASSERT_TRUE(PumpUntil(
        [] { return Form60->RiseLabel->text() == QStringLiteral("Duration must be a whole number"); }));
    PumpFor(std::chrono::milliseconds(300));
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/trade_panel_message.png");
    EXPECT_EQ(Form60->RiseButton->geometry(), rise);
  }
}

}  // namespace
}  // namespace testsupport
