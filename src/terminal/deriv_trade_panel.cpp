// TFrame65: the Deriv Rise/Fall panel's controls, duration units, debounced proposals and buy.
#include "terminal/deriv_trade_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "brokers/deriv_broker.h"
#include "brokers/deriv_request_id.h"
#include "brokers/deriv_symbol_lists.h"
#include "brokers/pending_requests.h"
#include "chart/chart_ex.h"
#include "concurrency/pool.h"
#include "core/helpers.h"
#include "core/logger.h"
#include "core/static.h"
#include "sys/clock.h"
#include "terminal/main_window.h"
#include "terminal/trade_inputs.h"
#include "ui/dispatch.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr char kLogSource[] = "Sarvelion";

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// The bar length's name among the broker's time frames ("Tick" has none of its own otherwise).
std::string TimeFrameText(int32_t seconds) {
  for (const TimeFrameBase* frame : myclass->TimeFrames.Get())
    if (frame && frame->Seconds == seconds) return frame->Name;
  return PeriodSec(seconds);
}

// "Payout $" and the payout of a proposal reply as the broker wrote it; nothing without one.
std::optional<std::string> PayoutOfReply(const std::string& reply) {
  const auto message = nlohmann::json::parse(reply, nullptr, false);
  if (!message.is_object() || !message.contains("proposal")) return std::nullopt;
  const auto& proposal = message["proposal"];
  if (!proposal.is_object() || !proposal.contains("payout")) return std::nullopt;
  const auto& payout = proposal["payout"];
  if (payout.is_string()) return "Payout $" + payout.get<std::string>();
  if (payout.is_number()) return "Payout $" + payout.dump();
  return std::nullopt;
}

}  // namespace

WaitSeam& ProposalWaits() {
  static WaitSeam seam;
  return seam;
}

TFrame65::TFrame65(QWidget* parent) : QWidget(parent), rounds_(std::make_shared<RoundClock>()) {
  setObjectName(QStringLiteral("RiseFallPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  DurationTab = new QTabWidget(this);
  DurationTab->setObjectName(QStringLiteral("DurationTab"));
  auto* duration = new QWidget(DurationTab);
  auto* durationLayout = new QVBoxLayout(duration);
  ComboBox1 = new QComboBox(duration);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  Edit2 = new QLineEdit(duration);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  durationLayout->addWidget(ComboBox1);
  durationLayout->addWidget(Edit2);
  DurationTab->addTab(duration, QStringLiteral("Duration"));
  // The "Time" tab is hidden in the main window.
  auto* time = new QWidget(this);
  DateEdit1 = new QDateEdit(time);
  DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
  TimeEdit1 = new QTimeEdit(time);
  TimeEdit1->setObjectName(QStringLiteral("TimeEdit1"));
  time->hide();
  layout->addWidget(DurationTab);
  TabControl4 = new QTabWidget(this);
  TabControl4->setObjectName(QStringLiteral("TabControl4"));
  auto* amount = new QWidget(TabControl4);
  auto* amountLayout = new QVBoxLayout(amount);
  Edit1 = new QLineEdit(QStringLiteral("1"), amount);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  amountLayout->addWidget(Edit1);
  TabControl4->addTab(amount, QStringLiteral("Amount"));
  layout->addWidget(TabControl4);
  CheckBoxAllowEqual = new QCheckBox(QStringLiteral("Allow Equal"), this);
  CheckBoxAllowEqual->setObjectName(QStringLiteral("CheckBoxAllowEqual"));
  layout->addWidget(CheckBoxAllowEqual);

  // A changed stake, duration or contract asks for the payouts again.
  connect(Edit1, &QLineEdit::textChanged, this, [this] { Send(true); });
  connect(Edit2, &QLineEdit::textChanged, this, [this] { Send(true); });
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { Send(true); });
  connect(CheckBoxAllowEqual, &QCheckBox::toggled, this, [this] { Send(true); });
}

void TFrame65::BindPayoutLabels(QLabel* riseLabel, QLabel* fallLabel) {
  riseLabel_ = riseLabel;
  fallLabel_ = fallLabel;
}

void TFrame65::FillDurationUnits(const std::string& symbol, bool keepTerms) {
  std::vector<BinaryTradingDuration> units;
  myclass->TradingDurations.With([&](std::vector<BinaryTradingDuration*>& list) {
    for (const BinaryTradingDuration* record : list)
      if (record && record->TradeType == "rise_fall" && record->Name == symbol) units.push_back(*record);
  });
  if (!keepTerms) {
    chosenUnit_.clear();
  } else if (ComboBox1->currentIndex() >= 0) {
    chosenUnit_ = ComboBox1->currentText();
  }
  ComboBox1->clear();
  // Each unit once (a second durations reply repeats them); its first record gives its smallest
  // count.
  for (const BinaryTradingDuration& unit : units)
    if (ComboBox1->findText(Text(unit.DurationName)) < 0)
      ComboBox1->addItem(Text(unit.DurationName), unit.Min);
  if (ComboBox1->count() == 0) return;
  const int kept = chosenUnit_.isEmpty() ? -1 : ComboBox1->findText(chosenUnit_);
  if (kept >= 0) {
    ComboBox1->setCurrentIndex(kept);
    return;
  }
  ComboBox1->setCurrentIndex(0);
  chosenUnit_ = ComboBox1->currentText();
  Edit2->setText(QString::asprintf("%i", ComboBox1->currentData().toInt()));
}

void TFrame65::AllowForward(bool enabled) {
  CheckBoxAllowEqual->setEnabled(enabled);
}

std::optional<TFrame65::Inputs> TFrame65::ReadInputs(std::string& why) const {
  // A unit's smallest count; without a unit list the broker's smallest, 1.
  const int32_t minimum = ComboBox1->currentIndex() >= 0 ? std::max(1, ComboBox1->currentData().toInt()) : 1;
  const auto duration = ReadWholeNumber(Edit2->text().toStdString(), "Duration", minimum);
  if (!duration.Value) {
    why = duration.Why;
    return std::nullopt;
  }
  const auto amount = ReadPositiveNumber(Edit1->text().toStdString(), "Amount");
  if (!amount.Value) {
    why = amount.Why;
    return std::nullopt;
  }
  return Inputs{*duration.Value, DurationUnitCode(ComboBox1->currentText().toStdString()), *amount.Value};
}

std::string TFrame65::Unusable() const {
  std::string why;
  ReadInputs(why);
  return why;
}

Json TFrame65::Parameters(const std::string& symbol, const std::string& contractType) const {
  std::string why;
  const auto inputs = ReadInputs(why);
  if (!inputs) throw std::invalid_argument(why);
  Json parameters;
  parameters["symbol"] = symbol;
  parameters["currency"] = myclass->Currency.Get();
  parameters["contract_type"] = contractType;
  parameters["duration"] = inputs->Duration;
  parameters["duration_unit"] = inputs->Unit;
  parameters["amount"] = inputs->Amount;
  parameters["basis"] = "stake";
  return parameters;
}

std::string TFrame65::Command(uint64_t reqId, const std::string& contractType) const {
  const Json parameters = Parameters(myclass->CurrentSymbolValue.Get(), contractType);
  Json request;
  request["proposal"] = 1;
  for (const auto& [key, value] : parameters.items()) request[key] = value;
  request["req_id"] = reqId;
  return request.dump();
}

std::string TFrame65::Command1(const std::string& symbol, const std::string& contractType,
                               Json& request) const {
  request["parameters"] = Parameters(symbol, contractType);
  return request.dump();
}

bool TFrame65::SendOrder(const std::string& symbol, const std::string& contractType,
                         std::function<void(std::shared_ptr<Result> answer)> answered,
                         std::string* whyNotSent) {
  std::string text;
  uint64_t id = 0;
  const auto notSent = [whyNotSent](const std::string& why) {
    GundraLog->WriteLine(kLogSource, "Order not sent: " + why);
    if (whyNotSent) *whyNotSent = why;
  };
  ui::Synchronize([&] {
    const std::string why = Unusable();
    if (!why.empty()) {
      notSent(why);
      return;
    }
    const std::string timeFrame = chart1 ? "," + TimeFrameText(chart1->TimeFrame.load()) : std::string();
    GundraLog->WriteLine("Sarvelion - " + myclass->CurrentSymbol.Get() + timeFrame, "Sending Order");
    id = NextDerivRequestId();
    Json request;
    request["buy"] = "1";
    request["price"] = nullptr;
    request["req_id"] = id;
    const std::string type = CheckBoxAllowEqual->isChecked() ? contractType + "E" : contractType;
    try {
      Command1(symbol, type, request);
      // The most the buyer pays is the stake bought (a number: the broker refuses a text).
      const Json stake = request["parameters"]["amount"];
      request["price"] = stake;
      text = request.dump();
    } catch (const std::exception& error) {
      notSent(error.what());
    }
  });
  if (text.empty()) return false;
  auto buy = [text, id, answered = std::move(answered)] {
    std::shared_ptr<Result> result;
    const auto release = qScopeGuard([&] {
      if (answered) answered(result);
    });
    result = DerivCon->SendOrder(text, id, UserOrder, 0, 1, "", 0, kLogSource);
  };
  // The buy waits for its reply, which the feed dispatches on the UI thread.
  if (ui::IsUiThread()) {
    concurrency::RunTask(std::move(buy));
  } else {
    buy();
  }
  return true;
}

void TFrame65::ShowOnBothLabels(const std::string& text) {
  for (QLabel* label : {riseLabel_.data(), fallLabel_.data()})
    if (label) label->setText(Text(text));
}

struct TFrame65::RoundClock {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t last = 0;
  // The panel is gone: no round asks the broker any more.
  bool ended = false;
  // The ids of the proposals that rounds are asking for right now.
  std::vector<uint64_t> asking;

  // Enters round's ask for proposal id; false once the panel is gone or a later round began: a
  // round a change overtook asks nothing more.
  bool BeginAsk(uint64_t round, uint64_t id) {
    std::lock_guard lock(mutex);
    if (ended || last != round) return false;
    asking.push_back(id);
    return true;
  }
  void EndAsk(uint64_t id) {
    {
      std::lock_guard lock(mutex);
      asking.erase(std::find(asking.begin(), asking.end(), id));
    }
    changed.notify_all();
  }
};

TFrame65::~TFrame65() {
  // No round is current from now on: what a round hands over to this thread changes nothing.
  NextRound();
  {
    std::lock_guard lock(rounds_->mutex);
    rounds_->ended = true;
  }
  rounds_->changed.notify_all();
  // A round asking for a proposal uses the broker's sender, which the next main window sets
  // again: its wait ends here rather than at the reply's time-out, and the panel goes only once
  // no round asks. The rounds may log (a hand-over to this thread) meanwhile.
  for (;;) {
    std::vector<uint64_t> asking;
    {
      std::lock_guard lock(rounds_->mutex);
      asking = rounds_->asking;
    }
    if (asking.empty()) return;
    for (uint64_t id : asking) EndPendingBrokerRequest(id, "Request ended: its window closed");
    ui::ProcessSynchronous();
    std::unique_lock lock(rounds_->mutex);
    rounds_->changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return rounds_->asking.empty(); });
  }
}

uint64_t TFrame65::NextRound() {
  const uint64_t round = ++lastRound_;
  {
    std::lock_guard lock(rounds_->mutex);
    rounds_->last = round;
  }
  rounds_->changed.notify_all();
  return round;
}

void TFrame65::Send(bool) {
  if (!myclass->UiReady || myclass->BrokerType != std::string("Binary")) return;
  LastSendTime = static_cast<int64_t>(sys::UnixMilliseconds());
  QPointer<TFrame65> self(this);
  concurrency::RunTask([self, clock = rounds_, round = NextRound()] { ProposalRound(self, clock, round); });
}

void TFrame65::EndRounds() {
  NextRound();
}

void TFrame65::ProposalRound(QPointer<TFrame65> self, std::shared_ptr<RoundClock> clock, uint64_t round) {
  {
    // A later round or the end of the rounds makes this one moot; the exit waits for the tasks.
    std::unique_lock lock(clock->mutex);
    if (clock->changed.wait_for(lock, ProposalWaits().Scaled(kProposalDelay),
                                [&] { return clock->last != round || clock->ended; }))
      return;
  }
  struct Side {
    std::string Text;
    uint64_t Id = 0;
    QPointer<QLabel> Label;
  };
  Side rise, fall;
  bool allowEqual = false;
  // A later change, or another account, has the buttons and labels now.
  const auto current = [&] {
    return self && self->lastRound_ == round && myclass->BrokerType == std::string("Binary");
  };
  // The round leaves Up and Down as they are: a press while it asks, or after it failed or was
  // cut off by the session's end, either buys (the broker judges the terms) or says under the
  // buttons why it sends nothing. A button the round disabled would take no press and say nothing.
  ui::Synchronize([&] {
    if (!current()) return;
    rise.Label = self->riseLabel_;
    fall.Label = self->fallLabel_;
    const std::string why = self->Unusable();
    if (!why.empty()) {
      // A click says again why nothing is sent.
      GundraLog->WriteLine(kLogSource, "Price proposal not sent: " + why);
      self->ShowOnBothLabels(why);
      return;
    }
    allowEqual = self->CheckBoxAllowEqual->isChecked();
    try {
      rise.Id = NextDerivRequestId();
      rise.Text = self->Command(rise.Id, allowEqual ? "CALLE" : "CALL");
      fall.Id = NextDerivRequestId();
      fall.Text = self->Command(fall.Id, allowEqual ? "PUTE" : "PUT");
    } catch (const std::exception& error) {
      GundraLog->WriteLine(kLogSource, std::string("Price proposal not sent: ") + error.what());
      rise.Text.clear();
    }
  });
  if (rise.Text.empty()) return;
  for (Side* side : {&rise, &fall}) {
    if (!clock->BeginAsk(round, side->Id)) return;
    const auto result = DerivCon->PriceProposal(side->Text, side->Id);
    clock->EndAsk(side->Id);
    ui::Synchronize([&] {
      if (!current()) return;
      if (!result->Success) {
        if (side->Label) side->Label->setText(Text(result->Error));
        return;
      }
      // The feed writes the payouts of "CALL" and "PUT" only.
      const auto payout = allowEqual ? PayoutOfReply(result->Payload) : std::nullopt;
      if (payout && side->Label) side->Label->setText(Text(*payout));
    });
  }
}

void EndProposalRounds() {
  if (Form60 && Form60->RiseFallPanel) Form60->RiseFallPanel->EndRounds();
}
