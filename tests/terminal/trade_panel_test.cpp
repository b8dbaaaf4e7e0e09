// The main window's trade area driven as a user drives it: the Deriv panel's proposals and buys
// against the fake Deriv over the real feed, the Quotex panel's expiries, payouts and orders
// against the fake socket module, the closed market, and inputs that cannot be used.
#include <gtest/gtest.h>
#include <mutex>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <cstdlib>
#include <memory>

#include "brokers/broker_session.h"
#include "brokers/deriv_broker.h"
#include "brokers/deriv_symbol_lists.h"
#include "brokers/fake_deriv_feed.h"
#include "brokers/pending_requests.h"
#include "brokers/quotex_fixture.h"
#include "brokers/web_socket.h"
#include "chart/chart_ex.h"
#include "support/peer_process.h"
#include "support/test_certs.h"
#include "terminal/broker_sessions.h"
#include "terminal/deriv_trade_panel.h"
#include "terminal/main_window.h"
#include "terminal/quotex_trade_panel.h"
#include "terminal/supervisor_scope.h"
#include "terminal/trade_inputs.h"
#include "terminal/window_input.h"
#include "ui/dispatch.h"

using nlohmann::json;
using nlohmann::ordered_json;
using testsupport::PumpUntil;
using testsupport::RunOffUiThread;

namespace {

// The fake Deriv over TLS, with its record of what it received; its account is in euros.
class FakeDerivPeer {
 public:
  FakeDerivPeer()
      : peer_("fake_deriv.js", {"--tls", testsupport::Certs().serverCert, testsupport::Certs().serverKey},
              {"FAKE_DERIV_CURRENCY=EUR"}) {
    setenv("SSL_CERT_FILE", testsupport::Certs().caCert.c_str(), 1);
  }
  bool Started() const { return peer_.Port() != 0; }
  std::string Url() const {
    return "wss://localhost:" + std::to_string(peer_.Port()) + "/websockets/v3?app_id=1089";
  }
  // The next request the peer received whose text starts with prefix, in member order; null
  // when none came in time.
  ordered_json Next(const std::string& prefix, int timeoutMs = 5000) {
    const std::string line = peer_.ReadLineStartingWith("RECV " + prefix, timeoutMs);
    return line.empty() ? ordered_json() : ordered_json::parse(line.substr(5));
  }

 private:
  testsupport::PeerProcess peer_;
};

std::string Text(const QLabel* label) {
  return label->text().toStdString();
}

// A double click on button as the platform delivers it: press, release, then the double-click
// event and its release; with secondPress, as X11 does, the second press comes before the
// double-click event.
void DoubleClick(QPushButton* button, bool secondPress) {
  QTest::mouseClick(button, Qt::LeftButton);
  if (secondPress) QTest::mousePress(button, Qt::LeftButton);
  QTest::mouseDClick(button, Qt::LeftButton);
  QTest::mouseRelease(button, Qt::LeftButton);
}

// Replaces what the edit box holds by typing text into it.
void TypeInto(QLineEdit* edit, const std::string& text) {
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, QString::fromStdString(text));
}

class TradePanelTest : public testsupport::QuotexRoadTest {
 protected:
  void SetUp() override {
    QuotexRoadTest::SetUp();
    ProposalWaits().SetDivisor(2);
    // The first-show steps (accounts, login windows) belong to other tests.
    wasShown_ = onshow;
    onshow = true;
    myclass->Currency = std::string("USD");
    // A trader logged in with an active account: the buttons send only for such a session.
    myclass->ServiceLoggedIn = true;
    myclass->BrokerAccountFound = true;
    supervisor_.emplace();
    window_ = std::make_unique<TForm60>();
    // The window hands the built modules' exports over; the fakes stand in for them here.
    module_.Install();
    testsupport::FakeServiceModule::Install();
    window_->show();
    // The Deriv panel comes with the first frame.
    ASSERT_TRUE(PumpUntil([&] { return window_->FirstFrameDrawn(); }));
    chart_.TimeFrame = 300;
    chart1 = &chart_;
  }
  void TearDown() override {
    chart1 = nullptr;
    // The module's thread may be handing a repaint of the window's grids over.
    module_.Drain();
    EXPECT_TRUE(testsupport::FinishBackgroundTasks());
    supervisor_.reset();
    window_.reset();
    onshow = wasShown_;
    myclass->ServiceLoggedIn = false;
    myclass->BrokerAccountFound = false;
    ProposalWaits().SetDivisor(1);
    QuotexRoadTest::TearDown();
  }

  template <class T>
  T* Find(const char* name, QWidget* within = nullptr) {
    T* found = (within ? within : window_.get())->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QLabel* RiseLabel() { return Find<QLabel>("RiseLabel"); }
  QLabel* FallLabel() { return Find<QLabel>("FallLabel"); }
  QPushButton* RiseButton() { return Find<QPushButton>("RiseButton"); }
  QPushButton* FallButton() { return Find<QPushButton>("FallButton"); }

  std::optional<testsupport::SupervisorScope> supervisor_;
  std::unique_ptr<TForm60> window_;
  ChartEx chart_;
  bool wasShown_ = false;
};

// The Deriv panel of a Deriv account over the real feed and the fake Deriv, its instruments and
// their "rise_fall" durations already listed.
class DerivTradePanelTest : public TradePanelTest {
 protected:
  void SetUp() override {
    TradePanelTest::SetUp();
    ASSERT_TRUE(deriv_.Started());
    DerivCon->ReplyTimeout = std::chrono::milliseconds(3000);
    myclass->BrokerType = std::string("Binary");
    myclass->BrokerToken = std::string("good-token");
    // The currency of a Quotex account shown before; the Deriv account's comes with its sign-in.
    myclass->Currency = std::string("BRL");
    ASSERT_TRUE(RunOffUiThread([this] {
      WebCon->Connect(deriv_.Url());
      return myclass->BrokerConnected.load();
    }));
    ASSERT_TRUE(RunOffUiThread([] { return DerivCon->Authorize()->Success; }));
    SymbolCollection->Clear();
    List("frxEURUSD", "EURUSD", false);
    List("R_100", "Volatility 100 Index", true);
    ClearDurations();
    AddDuration("EURUSD", "rise_fall", "Ticks", 1);
    AddDuration("EURUSD", "rise_fall", "Minutes", 1);
    AddDuration("EURUSD", "higher_lower", "Days", 1);
    AddDuration("Volatility 100 Index", "rise_fall", "Ticks", 5);
    AddDuration("Volatility 100 Index", "rise_fall", "Minutes", 1);
  }
  void TearDown() override {
    WebCon->Close();
    DerivCon->ReplyTimeout = kDerivReplyTimeout;
    ClearDurations();
    TradePanelTest::TearDown();
  }

  static void List(const std::string& code, const std::string& name, bool forwardStarting) {
    auto symbol = std::make_unique<ActiveSymbol>();
    symbol->Symbol = code;
    symbol->Name = name;
    symbol->ExchangeIsOpen = true;
    symbol->AllowForwardStarting = forwardStarting;
    SymbolCollection->Add(std::move(symbol));
  }
  static void AddDuration(const std::string& name, const std::string& tradeType, const std::string& unit,
                          int32_t min) {
    myclass->TradingDurations.With([&](std::vector<BinaryTradingDuration*>& list) {
      list.push_back(new BinaryTradingDuration{name, "", tradeType, min, min * 100, unit});
    });
  }
  static void ClearDurations() {
    myclass->TradingDurations.With([](std::vector<BinaryTradingDuration*>& list) {
      for (auto* record : list) delete record;
      list.clear();
    });
  }
  // Shows the chart of the instrument and rebuilds the panel for it, as a tab switch does.
  void ShowInstrument(const std::string& code, const std::string& name) {
    myclass->CurrentSymbolValue = code;
    myclass->CurrentSymbol = name;
    window_->SendOrderGridInitilize();
  }
  TFrame65* Panel() { return Find<TFrame65>("RiseFallPanel"); }
  QLineEdit* Stake() { return Find<QLineEdit>("Edit1", Panel()); }
  QLineEdit* Count() { return Find<QLineEdit>("Edit2", Panel()); }
  bool ButtonsEnabled() { return RiseButton()->isEnabled() && FallButton()->isEnabled(); }
  // Both sides of the last round are priced: that round asks nothing more.
  bool Priced() {
    return ButtonsEnabled() && Text(RiseLabel()).rfind("Payout", 0) == 0 &&
           Text(FallLabel()).rfind("Payout", 0) == 0;
  }

  FakeDerivPeer deriv_;
};

TEST_F(DerivTradePanelTest, ProposalsOfTheLastChangeSetThePayoutLabels) {
  ShowInstrument("frxEURUSD", "EURUSD");
  EXPECT_TRUE(Panel()->isVisible());
  EXPECT_FALSE(Find<TQoutexUpLowFrame>("QuotexPanel")->isVisible());
  auto* units = Find<QComboBox>("ComboBox1", Panel());
  ASSERT_EQ(units->count(), 2);
  EXPECT_EQ(units->itemText(0), "Ticks");
  EXPECT_EQ(units->itemText(1), "Minutes");
  EXPECT_EQ(Count()->text(), "1");
  EXPECT_FALSE(Find<QCheckBox>("CheckBoxAllowEqual", Panel())->isEnabled());

  // The rebuild's round and keystrokes a while apart, each within the wait of the one before:
  // only the last one's round goes out.
  TypeInto(Stake(), "");
  for (Qt::Key key : {Qt::Key_1, Qt::Key_0}) {
    testsupport::PumpFor(std::chrono::milliseconds(150));
    QTest::keyClick(Stake(), key);
  }
  ASSERT_TRUE(PumpUntil([&] {
    return Text(RiseLabel()) == "Payout $19.5" && Text(FallLabel()) == "Payout $19.5" && ButtonsEnabled();
  }));
  const ordered_json rise = deriv_.Next(R"({"proposal")");
  const ordered_json fall = deriv_.Next(R"({"proposal")");
  ordered_json expected = {{"proposal", 1},           {"symbol", "frxEURUSD"}, {"currency", "EUR"},
                           {"contract_type", "CALL"}, {"duration", 1},         {"duration_unit", "t"},
                           {"amount", 10.0},          {"basis", "stake"},      {"req_id", rise["req_id"]}};
  EXPECT_EQ(rise.dump(), expected.dump());
  expected["contract_type"] = "PUT";
  expected["req_id"] = fall["req_id"];
  EXPECT_EQ(fall.dump(), expected.dump());
  EXPECT_GT(fall["req_id"].get<uint64_t>(), rise["req_id"].get<uint64_t>());
  EXPECT_TRUE(deriv_.Next(R"({"proposal")", 300).is_null()) << "a second round went out";

  // A refused proposal shows the broker's words on its side and leaves its button usable: a press
  // buys, and the broker's refusal is said under the buttons. An instrument without "rise_fall"
  // durations leaves the units empty and still asks.
  ShowInstrument("frxGBPUSD", "GBPUSD");
  ASSERT_TRUE(PumpUntil([&] { return Text(RiseLabel()) == "Trading is not offered for this asset."; }));
  ASSERT_TRUE(PumpUntil([&] { return Text(FallLabel()) == "Trading is not offered for this asset."; }));
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_EQ(units->count(), 0);
  testsupport::ClickThroughWindow(RiseButton());
  EXPECT_FALSE(deriv_.Next(R"({"buy")").is_null());
  EXPECT_TRUE(PumpUntil([&] {
    return Text(window_->OrderRefusalLabel) == "Up order failed: Trading is not offered for this asset.";
  })) << Text(window_->OrderRefusalLabel);

  if (const char* dir = std::getenv("SARVELION_SCREENSHOT_DIR")) {
    ShowInstrument("frxEURUSD", "EURUSD");
    ASSERT_TRUE(PumpUntil([&] { return Text(RiseLabel()) == "Payout $19.5" && ButtonsEnabled(); }));
    window_->PriceLabel->setText(QStringLiteral("EURUSD 1.08123"));
    window_->Panel5->grab().save(QString::fromLatin1(dir) + "/trade_panel.png");
  }
}

// The exit does not wait out a round's delay: the round ends with the exit's start and neither
// asks the closed feed nor writes what that ask gave under the buttons.
TEST_F(DerivTradePanelTest, TheExitEndsAProposalRoundStillWaiting) {
  ShowInstrument("frxEURUSD", "EURUSD");
  ASSERT_TRUE(PumpUntil([&] { return Priced(); }));
  const std::string rise = Text(RiseLabel()), fall = Text(FallLabel());
  TypeInto(Stake(), "3");
  StopSessionsAtExit();
  EXPECT_TRUE(testsupport::FinishBackgroundTasks());
  testsupport::PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(Text(RiseLabel()), rise);
  EXPECT_EQ(Text(FallLabel()), fall);
}

// A round does not outlive its window: the window's end ends the proposal it waits for, and
// the round asks for nothing more (the next window sets the broker's sender again).
TEST_F(DerivTradePanelTest, AClosedWindowEndsTheRoundAskingForAProposal) {
  ShowInstrument("frxEURUSD", "EURUSD");
  ASSERT_TRUE(PumpUntil([&] { return Priced(); }));
  // A broker that takes the proposals and never answers them.
  const auto sender = DerivCon->SendFunction;
  std::atomic<int> asked{0};
  DerivCon->SendFunction = [&asked](const BrokerSession&, const std::string&) {
    ++asked;
    return true;
  };
  DerivCon->ReplyTimeout = std::chrono::seconds(60);
  TypeInto(Stake(), "3");
  const bool askedOnce = PumpUntil([&] { return asked.load() == 1; });
  window_.reset();
  // The feed's reader is a task too.
  WebCon->Close();
  const ::testing::AssertionResult roundEnded = testsupport::FinishBackgroundTasks(std::chrono::seconds(20));
  DerivCon->SendFunction = sender;
  EXPECT_TRUE(askedOnce);
  EXPECT_TRUE(roundEnded);
  EXPECT_EQ(asked.load(), 1);
}

TEST_F(DerivTradePanelTest, UpAndDownBuyTheShownInstrument) {
  ShowInstrument("R_100", "Volatility 100 Index");
  ASSERT_EQ(Count()->text(), "5");
  TypeInto(Stake(), "10");
  ASSERT_TRUE(PumpUntil([&] { return Text(RiseLabel()) == "Payout $19.5" && ButtonsEnabled(); }));
  const struct {
    bool allowEqual;
    QPushButton* button;
    const char* contractType;
    const char* payout;
  } cases[] = {{false, RiseButton(), "CALL", "Payout $19.5"},
               {false, FallButton(), "PUT", "Payout $19.5"},
               {true, RiseButton(), "CALLE", "Payout $19"},
               {true, FallButton(), "PUTE", "Payout $19"}};
  auto* allowEqual = Find<QCheckBox>("CheckBoxAllowEqual", Panel());
  ASSERT_TRUE(allowEqual->isEnabled());
  int orders = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contractType);
    if (allowEqual->isChecked() != c.allowEqual) {
      QTest::mouseClick(allowEqual, Qt::LeftButton, {}, QPoint(8, allowEqual->height() / 2));
      ASSERT_EQ(allowEqual->isChecked(), c.allowEqual);
      // With Allow Equal the payouts are those of the equal contracts.
      ASSERT_TRUE(PumpUntil([&] {
        return Text(RiseLabel()) == c.payout && Text(FallLabel()) == c.payout && ButtonsEnabled();
      }));
    }
    QTest::mouseClick(c.button, Qt::LeftButton);
    const ordered_json buy = deriv_.Next(R"({"buy")");
    ASSERT_FALSE(buy.is_null());
    const ordered_json expected = {{"buy", "1"},
                                   {"price", 10.0},
                                   {"req_id", buy["req_id"]},
                                   {"parameters",
                                    {{"symbol", "R_100"},
                                     {"currency", "EUR"},
                                     {"contract_type", c.contractType},
                                     {"duration", 5},
                                     {"duration_unit", "t"},
                                     {"amount", 10.0},
                                     {"basis", "stake"}}}};
    EXPECT_EQ(buy.dump(), expected.dump());
    ++orders;
    ASSERT_TRUE(PumpUntil([&] { return OrderViewModel->GetOrderCount() == orders; }));
  }
  EXPECT_TRUE(Logged("Sarvelion - Volatility 100 Index,Minute5", "Sending Order"));
  EXPECT_EQ(OrderViewModel->GetOrder(0).Type, "Higher");
  EXPECT_EQ(OrderViewModel->GetOrder(1).Type, "Lower");

  // The most the buyer pays is the stake: a stake above 100 is bought.
  TypeInto(Stake(), "150");
  ASSERT_TRUE(PumpUntil([&] { return Text(RiseLabel()) == "Payout $285" && ButtonsEnabled(); }));
  QTest::mouseClick(RiseButton(), Qt::LeftButton);
  const ordered_json buy = deriv_.Next(R"({"buy")");
  EXPECT_EQ(buy["price"], 150.0);
  EXPECT_EQ(buy["parameters"]["amount"], 150.0);
  EXPECT_TRUE(PumpUntil([&] { return OrderViewModel->GetOrderCount() == orders + 1; }))
      << "the buy of a stake of 150 was refused";
}

TEST_F(DerivTradePanelTest, ADoubleClickBuysOnceAndAPressAfterTheAnswerBuysAgain) {
  ShowInstrument("R_100", "Volatility 100 Index");
  TypeInto(Stake(), "10");
  ASSERT_TRUE(PumpUntil([&] { return Text(RiseLabel()) == "Payout $19.5" && ButtonsEnabled(); }));
  const struct {
    QPushButton* button;
    bool secondPress;
    const char* contractType;
  } cases[] = {{RiseButton(), false, "CALL"}, {FallButton(), true, "PUT"}};
  int orders = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.secondPress ? "press, release, press, double click, release"
                               : "press, release, double click, release");
    DoubleClick(c.button, c.secondPress);
    // The second press, while the first one's order waits, says why it sends nothing.
    if (c.secondPress) {
      EXPECT_EQ(Text(window_->OrderRefusalLabel),
                "Order not sent: the last Down order is still waiting for the broker");
    }
    EXPECT_EQ(deriv_.Next(R"({"buy")")["parameters"]["contract_type"], c.contractType);
    ASSERT_TRUE(PumpUntil([&] { return OrderViewModel->GetOrderCount() == orders + 1; }));
    ++orders;
    EXPECT_TRUE(deriv_.Next(R"({"buy")", 1000).is_null()) << "a second buy went out";
  }
  EXPECT_TRUE(Logged("Sarvelion", "Order not sent: the last Down order is still waiting for the broker"));
  // Once the broker answered, a press is the next order; until then presses place nothing.
  ASSERT_TRUE(PumpUntil([&] {
    QTest::mouseClick(RiseButton(), Qt::LeftButton);
    return !deriv_.Next(R"({"buy")", 2000).is_null();
  }));
  EXPECT_TRUE(PumpUntil([&] { return OrderViewModel->GetOrderCount() == orders + 1; }));
  EXPECT_TRUE(deriv_.Next(R"({"buy")", 500).is_null());
}

// The Quotex panel after the Deriv one: a refused proposal, or a round still waiting when the
// account changed, leaves nothing of Deriv on the buttons and labels.
TEST_F(DerivTradePanelTest, AQuotexRebuildAfterDerivRoundsLeavesTheButtonsUsable) {
  ShowInstrument("frxEURUSD", "EURUSD");
  ASSERT_TRUE(PumpUntil([&] { return ButtonsEnabled() && !deriv_.Next(R"({"proposal")", 100).is_null(); }));
  ShowInstrument("frxGBPUSD", "GBPUSD");
  ASSERT_TRUE(PumpUntil([&] { return Text(FallLabel()) == "Trading is not offered for this asset."; }));
  auto showQuotexAccount = [&] {
    myclass->BrokerType = std::string("Quotex");
    myclass->CurrentSymbol = std::string("EURUSD");
    window_->SendOrderGridInitilize();
  };
  showQuotexAccount();
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_EQ(Text(RiseLabel()), "No expiry offered");
  while (!deriv_.Next(R"({"proposal")", 300).is_null()) {
  }

  // A round started on the Deriv account ends after the switch: it sends nothing and changes
  // nothing.
  myclass->BrokerType = std::string("Binary");
  ShowInstrument("R_100", "Volatility 100 Index");
  showQuotexAccount();
  // The round would have sent its proposals well within this wait.
  EXPECT_TRUE(deriv_.Next(R"({"proposal")", 4000).is_null()) << "a Deriv round went out on a Quotex account";
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_EQ(Text(RiseLabel()), "No expiry offered");
  EXPECT_EQ(Text(FallLabel()), "No expiry offered");

  // Back on the Deriv account, nothing of Quotex stands above the buttons while its round asks.
  myclass->BrokerType = std::string("Binary");
  ShowInstrument("frxEURUSD", "EURUSD");
  EXPECT_EQ(Text(RiseLabel()), "");
  EXPECT_EQ(Text(FallLabel()), "");
  EXPECT_TRUE(
      PumpUntil([&] { return Text(RiseLabel()) == "Payout $1.95" && Text(FallLabel()) == "Payout $1.95"; }));
}

// A rebuild for the account and instrument shown (a reconnect) keeps the unit and count the
// trader chose, also across a rebuild that found no units yet; another instrument, or a unit no
// longer offered, starts at the first unit with its smallest count.
TEST_F(DerivTradePanelTest, TheChosenDurationOutlivesARebuildForTheSameInstrumentOnly) {
  auto* units = Find<QComboBox>("ComboBox1", Panel());
  auto choose = [&](const char* unit, const std::string& count) {
    units->setFocus();
    while (units->currentText() != QLatin1String(unit) && units->currentIndex() + 1 < units->count())
      QTest::keyClick(units, Qt::Key_Down);
    ASSERT_EQ(units->currentText().toStdString(), unit);
    TypeInto(Count(), count);
  };
  auto shown = [&] { return units->currentText().toStdString() + " " + Count()->text().toStdString(); };
  ShowInstrument("frxEURUSD", "EURUSD");
  ASSERT_EQ(shown(), "Ticks 1");
  TypeInto(Stake(), "10");
  choose("Minutes", "3");
  window_->SendOrderGridInitilize();
  EXPECT_EQ(shown(), "Minutes 3");

  // A reconnect's rebuild before the units are listed again, then the one after.
  ClearDurations();
  window_->SendOrderGridInitilize();
  EXPECT_EQ(units->count(), 0);
  AddDuration("EURUSD", "rise_fall", "Ticks", 1);
  AddDuration("EURUSD", "rise_fall", "Minutes", 1);
  AddDuration("Volatility 100 Index", "rise_fall", "Ticks", 5);
  window_->SendOrderGridInitilize();
  EXPECT_EQ(shown(), "Minutes 3");
  // The round after the rebuild asks for the kept terms (the round reads the panel on this
  // thread, which serves it between the reads).
  EXPECT_TRUE(PumpUntil([&] {
    const ordered_json proposal = deriv_.Next(R"({"proposal")", 20);
    return !proposal.is_null() && proposal["duration"] == 3 && proposal["duration_unit"] == "m";
  }));

  ShowInstrument("R_100", "Volatility 100 Index");
  EXPECT_EQ(shown(), "Ticks 5");
  ShowInstrument("frxEURUSD", "EURUSD");
  EXPECT_EQ(shown(), "Ticks 1");

  // The chosen unit is offered no more.
  choose("Minutes", "4");
  ClearDurations();
  AddDuration("EURUSD", "rise_fall", "Ticks", 2);
  window_->SendOrderGridInitilize();
  EXPECT_EQ(shown(), "Ticks 2");
}

// Up and Down take every press, whatever the price round came to: while its proposals wait for a
// broker that does not answer them, once they went unanswered, and once the session's end cut the
// round off. A press either buys or says under the buttons why it sends nothing.
TEST_F(DerivTradePanelTest, APriceRoundNeverLeavesAPressWithoutAWord) {
  ShowInstrument("R_100", "Volatility 100 Index");
  ASSERT_TRUE(PumpUntil([&] { return Priced(); }));
  // A broker that takes the proposals and never answers them, and carries the buys out.
  const auto sender = DerivCon->SendFunction;
  std::atomic<int> asked{0};
  DerivCon->SendFunction = [sender, &asked](const BrokerSession& session, const std::string& text) {
    if (text.rfind(R"({"proposal")", 0) != 0) return sender(session, text);
    ++asked;
    return true;
  };
  auto* refusal = window_->OrderRefusalLabel;
  TypeInto(Stake(), "2");
  ASSERT_TRUE(PumpUntil([&] { return asked.load() == 1; }));
  testsupport::ClickThroughWindow(RiseButton());
  EXPECT_EQ(deriv_.Next(R"({"buy")")["parameters"]["contract_type"], "CALL")
      << "a press while the round asks";
  ASSERT_TRUE(PumpUntil([&] { return OrderViewModel->GetOrderCount() == 1; }));

  ASSERT_TRUE(PumpUntil([&] { return Text(RiseLabel()) == "Price proposal request timed out"; }));
  testsupport::ClickThroughWindow(FallButton());
  EXPECT_EQ(deriv_.Next(R"({"buy")")["parameters"]["contract_type"], "PUT")
      << "a press after the proposal went unanswered";
  ASSERT_TRUE(PumpUntil([&] { return OrderViewModel->GetOrderCount() == 2; }));

  // The session ends while a round asks: its proposals end with it.
  // Once the stake-2 round asked its second side, the next round's first is the third ask.
  ASSERT_TRUE(PumpUntil([&] { return asked.load() == 2; }));
  TypeInto(Stake(), "3");
  ASSERT_TRUE(PumpUntil([&] { return asked.load() == 3; }));
  myclass->BrokerConnected = false;
  BrokerSession::EndCurrent("Binary");
  ASSERT_TRUE(PumpUntil([&] { return Text(RiseLabel()) == kRequestEndedAtClose; })) << Text(RiseLabel());
  testsupport::ClickThroughWindow(RiseButton());
  EXPECT_EQ(Text(refusal), "Order not sent: the broker is not connected");
  // The round's other side ends too (asked on the ended connection, or not sent without one)
  // before the sender goes back.
  ASSERT_TRUE(PumpUntil(
      [&] { return Text(FallLabel()) == kRequestEndedAtClose || Text(FallLabel()) == kRequestNotSent; }));
  DerivCon->SendFunction = sender;
}

// A round that a change overtook while it waited for its first side's proposal asks nothing more:
// its second side would only be asked to be thrown away.
TEST_F(DerivTradePanelTest, ARoundAChangeOvertookAsksNothingMore) {
  ShowInstrument("R_100", "Volatility 100 Index");
  ASSERT_TRUE(PumpUntil([&] { return Priced(); }));
  // A broker that takes the proposals and never answers them.
  const auto sender = DerivCon->SendFunction;
  std::mutex use;
  std::vector<json> asked;
  DerivCon->SendFunction = [sender, &use, &asked](const BrokerSession& session, const std::string& text) {
    if (text.rfind(R"({"proposal")", 0) != 0) return sender(session, text);
    std::lock_guard lock(use);
    asked.push_back(json::parse(text));
    return true;
  };
  const auto count = [&] {
    std::lock_guard lock(use);
    return asked.size();
  };
  DerivCon->ReplyTimeout = std::chrono::milliseconds(1000);
  TypeInto(Stake(), "2");
  ASSERT_TRUE(PumpUntil([&] { return count() == 1; }));
  TypeInto(Stake(), "3");
  // The stake-3 round asks its second side once its first timed out, after the stake-2 round's
  // first did: an overtaken round's second side would have come before.
  ASSERT_TRUE(PumpUntil([&] { return count() == 3; }));
  testsupport::PumpFor(std::chrono::milliseconds(300));
  DerivCon->SendFunction = sender;
  std::lock_guard lock(use);
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0]["amount"], 2.0);
  for (std::size_t i = 1; i < asked.size(); ++i) EXPECT_EQ(asked[i]["amount"], 3.0) << asked[i].dump();
  EXPECT_EQ(asked[1]["contract_type"], "CALL");
  EXPECT_EQ(asked[2]["contract_type"], "PUT");
}

TEST_F(DerivTradePanelTest, UnusableStakeOrDurationSendsNothingAndSaysWhy) {
  ShowInstrument("R_100", "Volatility 100 Index");
  TypeInto(Stake(), "10");
  ASSERT_TRUE(PumpUntil([&] { return Text(FallLabel()) == "Payout $19.5" && ButtonsEnabled(); }));
  ASSERT_FALSE(deriv_.Next(R"({"proposal")").is_null());
  ASSERT_FALSE(deriv_.Next(R"({"proposal")").is_null());
  const struct {
    const char* stake;
    const char* count;
    const char* why;
  } cases[] = {{"", "5", "Amount is empty"},
               {"ten", "5", "Amount must be a number"},
               {"0", "5", "Amount must be more than 0"},
               {"10", "5.5", "Duration must be a whole number"},
               {"10", "3", "Duration must be at least 5"},
               {"10", "", "Duration is empty"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TypeInto(Stake(), c.stake);
    TypeInto(Count(), c.count);
    ASSERT_TRUE(
        PumpUntil([&] { return Logged("Sarvelion", std::string("Price proposal not sent: ") + c.why); }));
    EXPECT_EQ(Text(RiseLabel()), c.why);
    EXPECT_EQ(Text(FallLabel()), c.why);
    ASSERT_TRUE(ButtonsEnabled());
    QTest::mouseClick(RiseButton(), Qt::LeftButton);
    EXPECT_TRUE(Logged("Sarvelion", std::string("Order not sent: ") + c.why));
    EXPECT_EQ(window_->OrderRefusalLabel->text().toStdString(), std::string("Order not sent: ") + c.why);
  }
  // Nothing of the above reached the broker: the next proposal and buy are the usable ones.
  TypeInto(Stake(), "2");
  TypeInto(Count(), "6");
  ASSERT_TRUE(PumpUntil([&] { return Text(RiseLabel()) == "Payout $3.9" && ButtonsEnabled(); }));
  EXPECT_EQ(deriv_.Next(R"({"proposal")")["amount"], 2.0);
  QTest::mouseClick(FallButton(), Qt::LeftButton);
  const ordered_json buy = deriv_.Next(R"({"buy")");
  EXPECT_EQ(buy["parameters"]["amount"], 2.0);
  EXPECT_EQ(buy["parameters"]["duration"], 6);
}

// A buy the broker refuses is said under the buttons, in the broker's words, until the next press.
TEST_F(DerivTradePanelTest, ARefusedBuyIsSaidUnderTheButtonsUntilTheNextPress) {
  ShowInstrument("R_100", "Volatility 100 Index");
  // More than the account's 10000.
  TypeInto(Stake(), "20000");
  ASSERT_TRUE(PumpUntil([&] { return Priced(); }));
  auto* refusal = Find<QLabel>("OrderRefusalLabel");
  EXPECT_EQ(Text(refusal), "");
  QTest::mouseClick(RiseButton(), Qt::LeftButton);
  ASSERT_FALSE(deriv_.Next(R"({"buy")").is_null());
  ASSERT_TRUE(PumpUntil([&] { return !Text(refusal).empty(); }));
  EXPECT_EQ(Text(refusal),
            "Up order failed: Your account balance (10000.00 USD) is insufficient to buy this contract "
            "(20000.00 USD).");
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 0);

  // The next press clears it.
  TypeInto(Stake(), "10");
  ASSERT_TRUE(PumpUntil([&] { return Text(RiseLabel()) == "Payout $19.5" && ButtonsEnabled(); }));
  EXPECT_FALSE(Text(refusal).empty()) << "a change of the stake is no press";
  QTest::mouseClick(FallButton(), Qt::LeftButton);
  EXPECT_EQ(Text(refusal), "");
  ASSERT_TRUE(PumpUntil([&] { return OrderViewModel->GetOrderCount() == 1; }));

  // Another account's panel says nothing of this account's orders.
  TypeInto(Stake(), "20000");
  ASSERT_TRUE(PumpUntil([&] { return Text(RiseLabel()) == "Payout $39000" && ButtonsEnabled(); }));
  QTest::mouseClick(RiseButton(), Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return !Text(refusal).empty(); }));
  window_->SendOrderGridInitilize();
  EXPECT_FALSE(Text(refusal).empty()) << "the same account's panel keeps it";
  myclass->BrokerType = std::string("Quotex");
  window_->SendOrderGridInitilize();
  EXPECT_EQ(Text(refusal), "");
}

// The Quotex panel of a Quotex account; the fake module lists EURUSD, EURUSD (OTC) and the closed
// GBPJPY, payouts 85 (short) and 80 (long).
class QuotexTradePanelTest : public TradePanelTest {
 protected:
  void SetUp() override {
    TradePanelTest::SetUp();
    myclass->CurrentSymbol = std::string("EURUSD");
  }
  QComboBox* Expiry() { return Find<QComboBox>("ComboBox1", Find<QWidget>("QuotexPanel")); }
  QLineEdit* Stake() { return Find<QLineEdit>("Edit1", Find<QWidget>("QuotexPanel")); }

  // The broker's instrument list with EURUSD allowing these expiries; the handler hands the
  // rebuild over from the module's thread.
  void ListEurUsd(const std::vector<int>& durations) {
    ordered_json eurusd = testsupport::InstrumentRow("EURUSD", "EUR/USD", 5, true);
    eurusd[12] = ordered_json::array();
    for (int seconds : durations) eurusd[12].push_back({seconds});
    module_.Deliver(testsupport::Attachment(testsupport::InstrumentList(
                        {eurusd, testsupport::InstrumentRow("EURUSD_otc", "EUR/USD (OTC)", 5, true),
                         testsupport::InstrumentRow("GBPJPY", "GBP/JPY", 3, false)})),
                    true);
    module_.Drain();
    // The handler queued the rebuild; what is queued after it runs after it.
    bool rebuilt = false;
    ui::Queue([&rebuilt] { rebuilt = true; });
    ASSERT_TRUE(PumpUntil([&] { return rebuilt; }));
  }
  std::vector<std::string> SentOrders() {
    std::vector<std::string> orders;
    for (const auto& text : module_.Sent())
      if (text.rfind(R"(42["orders/open")", 0) == 0) orders.push_back(text);
    return orders;
  }
  void AnswerOrders() {
    module_.SetResponder([this](const std::string& text) {
      if (text.rfind(R"(42["orders/open")", 0) != 0) return;
      const json order = json::parse(text.substr(2)).at(1);
      const uint64_t requestId = order["requestId"];
      module_.Deliver(testsupport::Attachment(testsupport::OrderReply(
                          requestId, "order-" + std::to_string(requestId), order["asset"],
                          order["action"] == "call" ? 0 : 1, 1.1, 1700000000)),
                      true);
    });
  }
};

TEST_F(QuotexTradePanelTest, ExpiriesAndPayoutsFollowTheInstrumentStakeAndExpiry) {
  TypeInto(Stake(), "10");
  ListEurUsd({60, 240, 300});
  ASSERT_TRUE(PumpUntil([&] { return Expiry()->count() == 2; }));
  EXPECT_EQ(Expiry()->itemText(0), "Minute1");
  EXPECT_EQ(Expiry()->itemText(1), "Minute5");
  EXPECT_EQ(Expiry()->currentText(), "Minute1");
  EXPECT_FALSE(Find<TFrame65>("RiseFallPanel")->isVisible());
  EXPECT_EQ(Text(RiseLabel()), "Payout $ 18.50");
  EXPECT_EQ(Text(FallLabel()), "Payout $ 18.50");

  // The user's changes show the payout again: the long payout of "Minute5", another stake.
  Expiry()->setFocus();
  QTest::keyClick(Expiry(), Qt::Key_Down);
  ASSERT_EQ(Expiry()->currentText(), "Minute5");
  EXPECT_EQ(Text(RiseLabel()), "Payout $ 18.00");
  TypeInto(Stake(), "20");
  EXPECT_EQ(Text(FallLabel()), "Payout $ 36.00");
  myclass->Currency = std::string("EUR");
  TypeInto(Stake(), "3.5");
  EXPECT_EQ(Text(RiseLabel()), "Amount must be a whole number");
  TypeInto(Stake(), "1");
  EXPECT_EQ(Text(RiseLabel()), "Payout \xE2\x82\xAC 1.80");
}

// The expiry chosen stays through another instrument list of the same instrument (a new socket)
// while it is offered; one no longer offered, or another instrument, starts at the first.
TEST_F(QuotexTradePanelTest, TheChosenExpiryOutlivesAListOfTheSameInstrumentOnly) {
  TypeInto(Stake(), "10");
  ListEurUsd({60, 120, 180, 300});
  ASSERT_EQ(Expiry()->currentText(), "Minute1");
  Expiry()->setFocus();
  QTest::keyClick(Expiry(), Qt::Key_Down);
  QTest::keyClick(Expiry(), Qt::Key_Down);
  ASSERT_EQ(Expiry()->currentText(), "Minute3");
  ListEurUsd({60, 120, 180, 300});
  EXPECT_EQ(Expiry()->currentText(), "Minute3");
  ListEurUsd({60, 180});
  EXPECT_EQ(Expiry()->currentText(), "Minute3");
  ListEurUsd({60, 120});
  EXPECT_EQ(Expiry()->currentText(), "Minute1");

  ListEurUsd({60, 120, 180, 300});
  Expiry()->setFocus();
  QTest::keyClick(Expiry(), Qt::Key_Down);
  ASSERT_EQ(Expiry()->currentText(), "Minute2");
  myclass->CurrentSymbol = std::string("EURUSD (OTC)");
  window_->SendOrderGridInitilize();
  EXPECT_EQ(Expiry()->currentText(), "Minute1");
}

TEST_F(QuotexTradePanelTest, UpAndDownPlaceTheOrderOfTheSelectedExpiry) {
  AnswerOrders();
  ListEurUsd({60, 120, 180, 300});
  myclass->CurrentSymbol = std::string("EURUSD (OTC)");
  window_->SendOrderGridInitilize();
  ASSERT_EQ(Expiry()->count(), 4);
  TypeInto(Stake(), "7");
  const struct {
    QPushButton* button;
    int expiryIndex;
    const char* action;
    int seconds;
  } cases[] = {{FallButton(), 2, "put", 180}, {RiseButton(), 3, "call", 300}, {RiseButton(), 0, "call", 60}};
  std::size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action + std::to_string(c.seconds));
    Expiry()->setCurrentIndex(c.expiryIndex);
    QTest::mouseClick(c.button, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return SentOrders().size() == sent + 1; }));
    const json order = json::parse(SentOrders()[sent++].substr(2)).at(1);
    // The button takes its next order once the broker answered this one.
    ASSERT_TRUE(PumpUntil([&] { return OrderViewModel->GetOrderCount() == static_cast<int>(sent); }));
    ASSERT_TRUE(testsupport::FinishBackgroundTasks());
    EXPECT_EQ(order["asset"], "EURUSD_otc");
    EXPECT_EQ(order["action"], c.action);
    EXPECT_EQ(order["amount"], 7);
    // An OTC order carries its duration itself.
    EXPECT_EQ(order["time"], c.seconds);
  }
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 3);
}

// What the broker answered to an order that placed nothing stays under the buttons until the
// next press: its refusal, or that the broker has not answered yet; a placed order leaves nothing.
TEST_F(QuotexTradePanelTest, AnOrderThatPlacedNothingIsSaidUnderTheButtonsUntilTheNextPress) {
  enum class Broker { Refuses, IsSilent, Places };
  Broker broker = Broker::Refuses;
  module_.SetResponder([this, &broker](const std::string& text) {
    if (text.rfind(R"(42["orders/open")", 0) != 0 || broker == Broker::IsSilent) return;
    const json order = json::parse(text.substr(2)).at(1);
    const uint64_t requestId = order["requestId"];
    ordered_json reply =
        testsupport::OrderReply(requestId, "order-" + std::to_string(requestId), order["asset"],
                                order["action"] == "call" ? 0 : 1, 1.1, 1700000000);
    if (broker == Broker::Refuses) {
      // As the broker refuses: the order's members with an "error" in place of its second id.
      reply.erase("uid2");
      reply["error"] = "Not enough money";
    }
    module_.Deliver(testsupport::Attachment(reply), true);
  });
  ListEurUsd({60});
  TypeInto(Stake(), "5");
  auto* refusal = Find<QLabel>("OrderRefusalLabel");
  const struct {
    Broker broker;
    QPushButton* button;
    const char* said;
  } cases[] = {{Broker::Refuses, RiseButton(), "Up order failed: Not enough money"},
               {Broker::IsSilent, FallButton(), "Down order: no answer from Quotex yet"},
               {Broker::Places, RiseButton(), ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    broker = c.broker;
    QTest::mouseClick(c.button, Qt::LeftButton);
    EXPECT_EQ(Text(refusal), "") << "the press clears what the last order said";
    ASSERT_TRUE(testsupport::FinishBackgroundTasks());
    ASSERT_TRUE(PumpUntil([&] { return Text(refusal) == c.said; })) << Text(refusal);
  }
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 1);

  // Said under the buttons, where the trader looks, and painted there.
  broker = Broker::Refuses;
  QTest::mouseClick(FallButton(), Qt::LeftButton);
  ASSERT_TRUE(testsupport::FinishBackgroundTasks());
  ASSERT_TRUE(PumpUntil([&] { return Text(refusal) == "Down order failed: Not enough money"; }));
  window_->Panel5->layout()->activate();
  EXPECT_GE(refusal->mapTo(window_.get(), QPoint(0, 0)).y(),
            FallButton()->mapTo(window_.get(), QPoint(0, FallButton()->height())).y());
  EXPECT_TRUE(refusal->isVisible());
  const QImage painted = refusal->grab().toImage();
  int ink = 0;
  for (int y = 0; y < painted.height(); ++y)
    for (int x = 0; x < painted.width(); ++x)
      ink += qRed(painted.pixel(x, y)) - qGreen(painted.pixel(x, y)) > 60;
  EXPECT_GT(ink, 20) << "the refusal is not drawn in red";
}

TEST_F(QuotexTradePanelTest, ADoubleClickPlacesOneOrderAndAPressAfterTheAnswerTheNext) {
  AnswerOrders();
  ListEurUsd({60});
  TypeInto(Stake(), "5");
  std::size_t sent = 0;
  for (const bool secondPress : {false, true}) {
    SCOPED_TRACE(secondPress ? "press, release, press, double click, release"
                             : "press, release, double click, release");
    DoubleClick(RiseButton(), secondPress);
    ASSERT_TRUE(PumpUntil([&] { return OrderViewModel->GetOrderCount() == static_cast<int>(sent) + 1; }));
    ++sent;
    ASSERT_TRUE(testsupport::FinishBackgroundTasks());
    module_.Drain();
    EXPECT_EQ(SentOrders().size(), sent) << "a second order went out";
  }
  QTest::mouseClick(RiseButton(), Qt::LeftButton);
  EXPECT_TRUE(PumpUntil([&] { return SentOrders().size() == sent + 1; }));
}

TEST_F(QuotexTradePanelTest, TheButtonsKeepTheirPlaceWhenAPayoutMessageWraps) {
  ListEurUsd({60});
  TypeInto(Stake(), "10");
  ASSERT_EQ(Text(RiseLabel()), "Payout $ 18.50");
  window_->Panel5->layout()->activate();
  const auto placeOf = [&](QWidget* widget) {
    return QRect(widget->mapTo(window_.get(), QPoint(0, 0)), widget->size());
  };
  const QRect rise = placeOf(RiseButton());
  const QRect fall = placeOf(FallButton());
  const auto lines = [](QLabel* label) {
    const QRect box = label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap,
                                                        label->text());
    return box.height() / label->fontMetrics().lineSpacing();
  };
  ASSERT_EQ(lines(RiseLabel()), 1);
  for (const char* stake : {"1.5", "99999999999", "ten"}) {
    SCOPED_TRACE(stake);
    TypeInto(Stake(), stake);
    window_->Panel5->layout()->activate();
    testsupport::PumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(placeOf(RiseButton()), rise);
    EXPECT_EQ(placeOf(FallButton()), fall);
  }
  TypeInto(Stake(), "1.5");
  EXPECT_GE(lines(RiseLabel()), 2) << Text(RiseLabel());
}

TEST_F(QuotexTradePanelTest, NoExpiryOrAnUnusableStakeSendsNothing) {
  ListEurUsd({90, 240});
  EXPECT_EQ(Expiry()->count(), 0);
  EXPECT_EQ(Text(RiseLabel()), "No expiry offered");
  EXPECT_EQ(Text(FallLabel()), "No expiry offered");
  QTest::mouseClick(RiseButton(), Qt::LeftButton);
  EXPECT_TRUE(Logged("Sarvelion", "Order not sent: no expiry is offered for EURUSD"));
  auto* refusal = Find<QLabel>("OrderRefusalLabel");
  EXPECT_EQ(Text(refusal), "Order not sent: no expiry is offered for EURUSD");

  ListEurUsd({60});
  ASSERT_EQ(Expiry()->count(), 1);
  const struct {
    const char* stake;
    const char* why;
  } cases[] = {{"", "Amount is empty"},
               {"1.5", "Amount must be a whole number"},
               {"abc", "Amount must be a number"},
               {"0", "Amount must be at least 1"},
               {"99999999999", "Amount is too large"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stake);
    TypeInto(Stake(), c.stake);
    QTest::mouseClick(FallButton(), Qt::LeftButton);
    EXPECT_TRUE(Logged("Sarvelion", std::string("Order not sent: ") + c.why));
    EXPECT_EQ(Text(refusal), std::string("Order not sent: ") + c.why);
  }
  testsupport::PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(SentOrders().empty());
}

TEST_F(QuotexTradePanelTest, AClosedMarketDisablesTheTradeAreaUnderItsNotice) {
  ListEurUsd({60});
  const QImage open = window_->grab().toImage();
  myclass->CurrentSymbol = std::string("GBPJPY");
  window_->SendOrderGridInitilize();
  auto* notice = Find<QLabel>("MarketClosedLabel");
  EXPECT_FALSE(window_->Panel5->isEnabled());
  ASSERT_TRUE(notice->isVisible());
  EXPECT_EQ(Text(notice), "The market is currently closed. Please check another symbol");
  auto* quotex = Find<QWidget>("QuotexPanel");
  const QPoint corner = quotex->mapTo(window_.get(), QPoint(0, 0));
  EXPECT_EQ(notice->pos(), QPoint(corner.x() - 10, corner.y() + quotex->height() + 80));
  EXPECT_TRUE(window_->rect().contains(notice->geometry()))
      << notice->geometry().x() << "," << notice->geometry().y() << " " << notice->width() << "x"
      << notice->height() << " in " << window_->width() << "x" << window_->height();
  // The notice is painted where it stands.
  const QImage closed = window_->grab().toImage();
  EXPECT_NE(closed.copy(notice->geometry()), open.copy(notice->geometry()));

  QTest::mouseClick(RiseButton(), Qt::LeftButton);
  testsupport::PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(SentOrders().empty());

  myclass->CurrentSymbol = std::string("EURUSD");
  window_->SendOrderGridInitilize();
  EXPECT_TRUE(window_->Panel5->isEnabled());
  EXPECT_FALSE(notice->isVisible());
}

TEST(TradeInputsTest, DurationUnitsAndExpiriesMapToTheBrokersValues) {
  for (const auto& [unit, code] : std::vector<std::pair<std::string, std::string>>{
           {"Ticks", "t"}, {"Seconds", "s"}, {"Minutes", "m"}, {"Hours", "h"}, {"Days", "d"}, {"", "d"}})
    EXPECT_EQ(DurationUnitCode(unit), code) << unit;
  for (const auto& [item, seconds] : std::vector<std::pair<std::string, int32_t>>{{"Minute1", 60},
                                                                                  {"Minute2", 120},
                                                                                  {"Minute3", 180},
                                                                                  {"Minute5", 300},
                                                                                  {"Minute4", 60},
                                                                                  {"", 60}}) {
    EXPECT_EQ(ExpirySeconds(item), seconds) << item;
    if (item != "Minute4" && !item.empty()) {
      EXPECT_EQ(ExpiryItem(seconds), item);
    }
  }
  EXPECT_EQ(ExpiryItem(240), "");
}

// An order that placed nothing is never said as nothing: without a reason of its own (the request
// could not go out), it says what the log says.
TEST(TradeInputsTest, WhyAnOrderPlacedNothing) {
  const std::string unsent = "Error occured while processing SendOrder request";
  Result placed, refused, unanswered;
  placed.Success = true;
  refused.Error = "Not enough money";
  EXPECT_EQ(OrderFailure(&placed), "");
  EXPECT_EQ(OrderFailure(&refused), "Not enough money");
  EXPECT_EQ(OrderFailure(&unanswered), unsent);
  EXPECT_EQ(OrderFailure(nullptr), unsent);
  EXPECT_EQ(OrderFailureText(false, "Market closed"), "Down order failed: Market closed");
  // A request its connection's close ended before its text went out placed nothing anywhere.
  Result ended;
  ended.Error = kRequestEndedAtClose;
  ended.NotSent = true;
  EXPECT_EQ(OrderAnswerText(true, &ended, "Deriv"), "Up order not sent: the broker connection closed");
  ended.NotSent = false;
  ended.Unanswered = true;
  EXPECT_EQ(OrderAnswerText(false, &ended, "Deriv"), "Down order: no answer from Deriv yet");
}

// What an order the broker had not answered became, as the words under the buttons say it.
TEST(TradeInputsTest, WhatBecameOfAnUnansweredOrder) {
  using unanswered::BuyOutcome;
  const struct {
    bool up;
    BuyOutcome outcome;
    const char* why;
    const char* said;
  } cases[] = {
      {true, BuyOutcome::Bought, "", ""},
      {false, BuyOutcome::Refused, "Not enough money", "Down order failed: Not enough money"},
      {true, BuyOutcome::NotBought, "Deriv holds no contract of it",
       "Up order not bought: Deriv holds no contract of it"},
      {false, BuyOutcome::NotBought, "Quotex lists no order of it",
       "Down order not bought: Quotex lists no order of it"},
      {true, BuyOutcome::Dropped, "too old to look up at Deriv", "Up order: too old to look up at Deriv"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SettledOrderText(c.up, {"Binary", 7, c.outcome, c.why}), c.said) << c.said;
}

}  // namespace
