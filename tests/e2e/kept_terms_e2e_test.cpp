// The terms a trader chose outlive the link: after the Deriv feed or the Quotex socket drops and
// comes back, the panel still shows the duration or expiry chosen, its prices are asked for them,
// and the next Up buys them.
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "e2e_fixture.h"
#include "sys/clock.h"
#include "terminal/deriv_trade_panel.h"
#include "terminal/quotex_trade_panel.h"
#include "terminal/window_input.h"

namespace testsupport {
namespace {

using KeptTermsEndToEndTest = EndToEndTest;

// Chooses the item of combo that reads text with the arrow keys, through its window, as a trader
// does once the box has the focus. False when no item reads text.
bool ChooseThroughWindow(QComboBox* combo, const QString& text) {
  combo->setFocus();
  const int wanted = combo->findText(text);
  if (wanted < 0) return false;
  for (int step = 0; step < combo->count() && combo->currentIndex() != wanted; ++step)
    KeyThroughWindow(combo, combo->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
  return combo->currentText() == text;
}

// The next request starting with prefix that the peer gets after those read before and that
// wanted takes, or null; this thread serves the terminal's hand-overs between the reads.
nlohmann::json NextRequest(FakeDerivPeer& peer, const std::string& prefix,
                           const std::function<bool(const nlohmann::json&)>& wanted) {
  nlohmann::json found;
  PumpUntil(
      [&] {
        const nlohmann::json request = peer.NextRequest(prefix, 20);
        if (!request.is_null() && wanted(request)) found = request;
        return !found.is_null();
      },
      std::chrono::seconds(30));
  return found;
}
// The next proposal the peer gets, for the stake the trader typed.
nlohmann::json NextProposal(FakeDerivPeer& peer) {
  return NextRequest(peer, R"({"proposal")", [](const nlohmann::json& p) { return p["amount"] == 10.0; });
}

TEST_F(KeptTermsEndToEndTest, TheDerivDurationOutlivesAReconnectAndTheNextUpBuysIt) {
  StartOnDerivWithAStake();
  ASSERT_FALSE(HasFatalFailure());
  TFrame65* panel = Form60->RiseFallPanel;
  ASSERT_TRUE(PumpUntil([panel] { return panel->ComboBox1->count() > 1; }, std::chrono::seconds(15)));
  ASSERT_TRUE(ChooseThroughWindow(panel->ComboBox1, QStringLiteral("Minutes")));
  TypeInto(panel->Edit2, QStringLiteral("3"));
  ASSERT_FALSE(
      NextRequest(*deriv_, R"({"proposal")",
                  [](const nlohmann::json& p) { return p["duration"] == 3 && p["duration_unit"] == "m"; })
          .is_null())
      << "no proposal for the terms chosen";

  ASSERT_TRUE(deriv_->DropConnections());
  ASSERT_FALSE(NextRequest(*deriv_, R"({"authorize")", [](const nlohmann::json&) { return true; }).is_null())
      << "no new connection";
  // The start sequence builds the panel again; its prices are asked for the kept terms.
  const nlohmann::json proposal = NextProposal(*deriv_);
  ASSERT_FALSE(proposal.is_null()) << "no proposal after the reconnect";
  EXPECT_EQ(proposal["duration"], 3);
  EXPECT_EQ(proposal["duration_unit"], "m");
  EXPECT_EQ(panel->ComboBox1->currentText(), QStringLiteral("Minutes"));
  EXPECT_EQ(panel->Edit2->text(), QStringLiteral("3"));

  // Both sides are priced again for them.
  EXPECT_TRUE(PumpUntil(
      [] {
        return Form60->RiseButton->isEnabled() && Form60->FallButton->isEnabled() &&
               Form60->FallLabel->text().startsWith(QStringLiteral("Payout"));
      },
      std::chrono::seconds(15)))
      << Form60->FallLabel->text().toStdString();
  if (const char* dir = std::getenv("SARVELION_SCREENSHOT_DIR"))
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(dir) +
                                                         "/kept_terms_after_reconnect.png");
  ClickThroughWindow(Form60->RiseButton);
  const nlohmann::json buy = NextRequest(*deriv_, R"({"buy")", [](const nlohmann::json&) { return true; });
  ASSERT_FALSE(buy.is_null()) << Form60->OrderRefusalLabel->text().toStdString();
  EXPECT_EQ(buy["parameters"]["duration"], 3);
  EXPECT_EQ(buy["parameters"]["duration_unit"], "m");
}

TEST_F(KeptTermsEndToEndTest, TheQuotexExpiryOutlivesASocketDropAndTheNextUpIsSentWithIt) {
  StartReadyForAQuotexOrder(QStringLiteral("10"));
  ASSERT_FALSE(HasFatalFailure());
  QComboBox* expiry = Form60->QuotexPanel->ComboBox1;
  ASSERT_TRUE(ChooseThroughWindow(expiry, QStringLiteral("Minute3")));
  AnswerThePinBox();

  quotex_->DropSockets();
  ASSERT_TRUE(PumpUntil([] { return !myclass->BrokerConnected.load(); }, std::chrono::seconds(10)));
  ASSERT_TRUE(PumpUntil([] { return myclass->BrokerConnected.load(); }, std::chrono::seconds(30)))
      << "no new sign-in after the drop";
  // The new socket's instrument list builds the panel again.
  ASSERT_TRUE(PumpUntil(
      [expiry] {
        return expiry->count() > 0 && Form60->RiseButton->isEnabled() &&
               Form60->RiseLabel->text().startsWith(QStringLiteral("Payout"));
      },
      std::chrono::seconds(15)));
  EXPECT_EQ(expiry->currentText(), QStringLiteral("Minute3"));

  ClickThroughWindow(Form60->RiseButton);
  const nlohmann::json order = quotex_->NextJson("SOCKET orders/open ", 10000);
  ASSERT_FALSE(order.is_null()) << Form60->OrderRefusalLabel->text().toStdString();
  const nlohmann::json& request = order.is_array() ? order.at(0) : order;
  // An OTC instrument's order carries its seconds; any other its expiry time, which for three
  // minutes is more than two minutes away (one minute's is at most two).
  if (request["optionType"] == 100) {
    EXPECT_EQ(request["time"], 180) << request.dump();
  } else {
    const int64_t ahead = request["time"].get<int64_t>() - sys::UnixSeconds();
    EXPECT_GT(ahead, 120) << request.dump();
    EXPECT_LE(ahead, 240) << request.dump();
  }
}

}  // namespace
}  // namespace testsupport
