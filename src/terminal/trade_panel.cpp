// The main window's trade area: price, the Deriv and Quotex panels and their rebuild, Up and
// Down with their payout labels, and the closed-market notice (TForm60, part of main_window.h).
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTabWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

#include "brokers/quotex_broker.h"
#include "concurrency/pool.h"
#include "core/logger.h"
#include "core/static.h"
#include "core/symbol_view_model.h"
#include "terminal/deriv_trade_panel.h"
#include "terminal/main_window.h"
#include "terminal/quotex_trade_panel.h"
#include "terminal/trade_inputs.h"
#include "ui/dispatch.h"

namespace {

constexpr char kLogSource[] = "Sarvelion";
constexpr char kNoExpiry[] = "No expiry offered";
// A payout label holds this many lines, so the buttons under it keep their place whatever it says;
// so does the refusal under them, so the window's minimum height holds it.
constexpr int kPayoutLines = 3;
constexpr int kRefusalLines = 3;

// The text as it fits into box when wrapped at words: whole, or cut at a word with an ellipsis.
QString FittedText(const QString& text, const QFontMetrics& metrics, const QRect& box) {
  const auto fits = [&](const QString& shown) {
    return metrics.boundingRect(box, Qt::TextWordWrap, shown).height() <= box.height();
  };
  if (fits(text)) return text;
  QString shown = text;
  while (!shown.isEmpty()) {
    const qsizetype cut = shown.lastIndexOf(QLatin1Char(' '));
    if (cut > 0) {
      shown.truncate(cut);
    } else {
      shown.chop(1);
    }
    const QString cutShort = shown + QChar(0x2026);
    if (fits(cutShort)) return cutShort;
  }
  return QString(QChar(0x2026));
}

// A message in a box of a fixed number of lines (the payout or the broker's words above an order
// button, a refusal under them): a long one is cut to the box and shown whole in its tool tip.
class FittedLabel : public QLabel {
 public:
  FittedLabel(const QString& text, int lines, Qt::Alignment alignment, QWidget* parent)
      : QLabel(text, parent) {
    setAlignment(alignment);
    setWordWrap(true);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(fontMetrics().lineSpacing() * lines + 2);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect box = contentsRect();
    style()->drawItemText(&painter, box, static_cast<int>(alignment()) | Qt::TextWordWrap, palette(),
                          isEnabled(), FittedText(text(), fontMetrics(), box), foregroundRole());
  }
  bool event(QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return QLabel::event(event);
    if (FittedText(text(), fontMetrics(), contentsRect()) != text()) {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
};

// The active account: its broker, its id and its type (a Quotex login has a Demo and a Real one).
std::string ActiveAccount() {
  return myclass->BrokerType.Get() + "/" + myclass->BrokerAccountId.Get() + "/" + myclass->AccountType.Get();
}

// Lays the areas out again from the panel just shown up to the window, so that the window's
// minimum is the shown panel's at once rather than after a round of layout events per level.
void FollowShownPanel(QWidget* panel) {
  for (QWidget* widget = panel; widget->parentWidget(); widget = widget->parentWidget()) {
    widget->updateGeometry();
    if (QLayout* layout = widget->parentWidget()->layout()) layout->activate();
  }
}

// Up and Down take their double-click event as nothing: the press before it already placed the
// order of that click.
class NoDoubleClick : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonDblClick) return true;
    return QObject::eventFilter(watched, event);
  }
};

// Why an order cannot be placed now, or null when the active account's session is live.
const char* NoBrokerSessionReason() {
  if (!myclass->ServiceLoggedIn)
    return myclass->ServiceLoginRefused ? "the Sarvelion service refused the login"
                                        : "logged out of Sarvelion";
  if (!myclass->BrokerAccountFound) return "no broker account is active";
  if (!myclass->BrokerConnected) return "the broker is not connected";
  return nullptr;
}
}  // namespace

void TForm60::BuildTradePanelArea() {
  auto* area = new QVBoxLayout(Panel5);
  area->setContentsMargins(4, 4, 4, 4);
  TradePanel = new QTabWidget(Panel5);
  TradePanel->setObjectName(QStringLiteral("TradePanel"));
  auto* tab = new QWidget(TradePanel);
  auto* tabLayout = new QVBoxLayout(tab);
  Panel9 = new QWidget(tab);
  Panel9->setObjectName(QStringLiteral("Panel9"));
  auto* priceLayout = new QHBoxLayout(Panel9);
  PriceLabel = new QLabel(Panel9);
  PriceLabel->setObjectName(QStringLiteral("PriceLabel"));
  PriceLabel->setAlignment(Qt::AlignCenter);
  // A long instrument name wraps before its price instead of being cut at both ends.
  PriceLabel->setWordWrap(true);
  QFont priceFont = PriceLabel->font();
  priceFont.setBold(true);
  priceFont.setPointSizeF(priceFont.pointSizeF() + 2);
  PriceLabel->setFont(priceFont);
  priceLayout->addWidget(PriceLabel);
  tabLayout->addWidget(Panel9);
  QuotexPanel = new TQoutexUpLowFrame(tab);
  tabLayout->addWidget(QuotexPanel);
  TradePanel->addTab(tab, QStringLiteral("Up/Down"));
  area->addWidget(TradePanel);

  // The payout of each side stands above its button.
  auto* buttons = new QGridLayout;
  auto* noDoubleClick = new NoDoubleClick(this);
  auto side = [&](int column, QLabel*& label, const char* labelName, QPushButton*& button,
                  const char* buttonName, const char* text, const char* colour, const char* faded) {
    label = new FittedLabel(QStringLiteral("Payout $1.95"), kPayoutLines, Qt::AlignHCenter | Qt::AlignBottom,
                            Panel5);
    label->setObjectName(QString::fromLatin1(labelName));
    button = new QPushButton(QString::fromLatin1(text), Panel5);
    button->installEventFilter(noDoubleClick);
    button->setObjectName(QString::fromLatin1(buttonName));
    button->setMinimumHeight(36);
    // Rise green, fall red; faded while it cannot be used.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 3px;"
                       " font-weight: bold; } QPushButton:disabled { background: %2; }")
            .arg(QLatin1String(colour), QLatin1String(faded)));
    buttons->addWidget(label, 0, column);
    buttons->addWidget(button, 1, column);
    // Each side keeps half of the width, whatever its label says.
    buttons->setColumnStretch(column, 1);
  };
  side(0, RiseLabel, "RiseLabel", RiseButton, "RiseButton", "Up", "#26a269", "#a3d4b8");
  side(1, FallLabel, "FallLabel", FallButton, "FallButton", "Down", "#d7414f", "#ebb0b5");
  area->addLayout(buttons);
  // Why the last order placed nothing, under the buttons the trader just pressed.
  OrderRefusalLabel = new FittedLabel(QString(), kRefusalLines, Qt::AlignHCenter | Qt::AlignTop, Panel5);
  OrderRefusalLabel->setObjectName(QStringLiteral("OrderRefusalLabel"));
  OrderRefusalLabel->setStyleSheet(QStringLiteral("QLabel { color: #c01c28; }"));
  area->addWidget(OrderRefusalLabel);
  area->addStretch(1);
  // The Deriv panel, hidden until a Deriv account is active, stands between the price and the
  // Quotex panel. It is made right after the first frame, before the first-show steps that may
  // show it.
  AfterFirstFrame([this, tab, tabLayout] {
    RiseFallPanel = new TFrame65(tab);
    RiseFallPanel->hide();
    tabLayout->insertWidget(tabLayout->indexOf(QuotexPanel), RiseFallPanel);
    RiseFallPanel->BindPayoutLabels(RiseLabel, FallLabel);
  });

  MarketClosedLabel =
      new QLabel(QStringLiteral("The market is currently closed. Please check another symbol"), this);
  MarketClosedLabel->setObjectName(QStringLiteral("MarketClosedLabel"));
  MarketClosedLabel->setWordWrap(true);
  MarketClosedLabel->hide();

  connect(RiseButton, &QPushButton::clicked, this, [this] { RiseButtonOnClick(); });
  connect(FallButton, &QPushButton::clicked, this, [this] { FallButtonOnClick(); });
  // A changed stake or expiry shows the Quotex payout again.
  auto payoutAgain = [this] {
    if (myclass->UiReady && myclass->BrokerType == std::string("Quotex")) ShowQuotexPayout();
  };
  connect(QuotexPanel->Edit1, &QLineEdit::textChanged, this, payoutAgain);
  connect(QuotexPanel->ComboBox1, &QComboBox::currentIndexChanged, this, payoutAgain);
}

void TForm60::SendOrderGridInitilize() {
  // The Quotex socket thread hands the rebuild over without waiting for it.
  if (!ui::IsUiThread()) {
    QPointer<TForm60> self(this);
    ui::Queue([self] {
      if (self) self->SendOrderGridInitilize();
    });
    return;
  }
  // What an order of another account said goes with that account.
  if (refusalAccount_ != ActiveAccount()) ShowOrderRefusal(std::string());
  const std::string broker = myclass->BrokerType.Get();
  // A rebuild for the account and instrument the panel shows already (a reconnect, a repeated
  // instrument list) keeps the terms the trader chose; another one starts from the first.
  const std::string terms = ActiveAccount() + "\n" + myclass->CurrentSymbol.Get();
  const bool keepTerms = terms == termsFor_;
  termsFor_ = terms;
  if (broker == "Binary") {
    RebuildDerivPanel(keepTerms);
  } else if (broker == "Quotex") {
    RebuildQuotexPanel(keepTerms);
  }
}

void TForm60::RebuildDerivPanel(bool keepTerms) {
  myclass->UiReady = false;
  const std::string symbol = myclass->CurrentSymbol.Get();
  // Only the account's own panel is shown, and a closed Quotex instrument's state goes with it.
  QuotexPanel->hide();
  RiseFallPanel->show();
  FollowShownPanel(RiseFallPanel);
  ShowMarketClosed(false);
  const auto symbols = SymbolCollection->ToList();
  RiseFallPanel->AllowForward(std::any_of(symbols.begin(), symbols.end(), [&](const ActiveSymbol& listed) {
    return listed.AllowForwardStarting && listed.Name == symbol;
  }));
  RiseFallPanel->FillDurationUnits(symbol, keepTerms);
  // What stood above the buttons was another account's or instrument's (a Quotex payout, say):
  // nothing until this panel's round answers.
  if (!keepTerms) {
    RiseLabel->clear();
    FallLabel->clear();
  }
  EnableOrderButtons();
  myclass->UiReady = true;
  RiseFallPanel->Send(true);
}

void TForm60::RebuildQuotexPanel(bool keepTerms) {
  myclass->UiReady = false;
  QComboBox* expiry = QuotexPanel->ComboBox1;
  if (!keepTerms) {
    chosenExpiry_.clear();
  } else if (expiry->currentIndex() >= 0) {
    chosenExpiry_ = expiry->currentText();
  }
  expiry->clear();
  // A Deriv round still waiting answers into nothing: the buttons and labels are Quotex's now.
  RiseFallPanel->EndRounds();
  RiseFallPanel->hide();
  QuotexPanel->show();
  FollowShownPanel(QuotexPanel);
  EnableOrderButtons();
  const auto symbol = SymbolCollection->Symbol(myclass->CurrentSymbol.Get());
  if (symbol && !symbol->ExchangeIsOpen) {
    ShowMarketClosed(true);
  } else if (symbol) {
    ShowMarketClosed(false);
    for (int32_t seconds : symbol->Durations) {
      const std::string item = ExpiryItem(seconds);
      if (!item.empty()) expiry->addItem(QString::fromStdString(item));
    }
    const int kept = chosenExpiry_.isEmpty() ? -1 : expiry->findText(chosenExpiry_);
    if (kept >= 0) {
      expiry->setCurrentIndex(kept);
    } else if (expiry->count() > 0) {
      expiry->setCurrentIndex(0);
      chosenExpiry_ = expiry->currentText();
    }
    ShowQuotexPayout();
  } else {
    ShowQuotexPayout();
  }
  myclass->UiReady = true;
}

void TForm60::ShowQuotexPayout() {
  auto show = [this](const std::string& text) {
    RiseLabel->setText(QString::fromStdString(text));
    FallLabel->setText(QString::fromStdString(text));
  };
  const auto symbol = SymbolCollection->Symbol(myclass->CurrentSymbol.Get());
  if (!symbol || QuotexPanel->ComboBox1->currentIndex() < 0) {
    show(kNoExpiry);
    return;
  }
  const auto stake = ReadWholeNumber(QuotexPanel->Edit1->text().toStdString(), "Amount", 1);
  if (!stake.Value) {
    show(stake.Why);
    return;
  }
  const std::string item = QuotexPanel->ComboBox1->currentText().toStdString();
  show(QuotexPayoutText(*stake.Value, PayoutPercent(*symbol, item), myclass->Currency.Get()));
}

void TForm60::ShowMarketClosed(bool closed) {
  Panel5->setEnabled(!closed);
  if (!closed) {
    MarketClosedLabel->hide();
    return;
  }
  // Under the Quotex panel, in window coordinates, once the panel has its place.
  Panel5->layout()->activate();
  const QPoint corner = QuotexPanel->mapTo(this, QPoint(0, 0));
  const int left = corner.x() - 10;
  // As wide as the trade area leaves room for, so that the text wraps inside the window.
  MarketClosedLabel->setFixedWidth(std::max(1, Panel5->mapTo(this, QPoint(Panel5->width(), 0)).x() - left));
  MarketClosedLabel->adjustSize();
  MarketClosedLabel->move(left, corner.y() + QuotexPanel->height() + 80);
  MarketClosedLabel->show();
  MarketClosedLabel->raise();
}

void TForm60::ShowOrderRefusal(const std::string& text) {
  OrderRefusalLabel->setText(QString::fromStdString(text));
  refusalAccount_ = ActiveAccount();
  unansweredShown_.reset();
}

void TForm60::ShowSettledOrder(const unanswered::SettledBuy& settled) {
  if (unansweredShown_ && unansweredShown_->Broker == settled.Broker &&
      unansweredShown_->RequestId == settled.RequestId) {
    ShowOrderRefusal(SettledOrderText(unansweredShown_->Up, settled));
    return;
  }
  // The request's own hand-over, queued behind this, may yet say it was not answered.
  constexpr std::size_t kKept = 8;
  if (settledEarly_.size() >= kKept) settledEarly_.erase(settledEarly_.begin());
  settledEarly_[{settled.Broker, settled.RequestId}] = settled;
}

void TForm60::EnableOrderButtons() {
  RiseButton->setEnabled(true);
  FallButton->setEnabled(true);
}

void TForm60::RiseButtonOnClick() {
  PlaceOrder(true);
}

void TForm60::FallButtonOnClick() {
  PlaceOrder(false);
}

void TForm60::PlaceOrder(bool up) {
  // What the last order's broker said stays until the next press.
  ShowOrderRefusal(std::string());
  // A press that sends nothing says why under the buttons, and in the log.
  const auto notSent = [this](const std::string& why) {
    const std::string text = "Order not sent: " + why;
    GundraLog->WriteLine(kLogSource, text);
    ShowOrderRefusal(text);
  };
  // Without a live session of the active account an order would go nowhere, or to a session that
  // is not the account's.
  if (const char* why = NoBrokerSessionReason()) {
    notSent(why);
    return;
  }
  bool& waiting = up ? riseOrderWaiting_ : fallOrderWaiting_;
  if (waiting) {
    notSent(std::string("the last ") + (up ? "Up" : "Down") + " order is still waiting for the broker");
    return;
  }
  // The button is free again once its broker answered (or its wait ended); an order that placed
  // nothing says why under the buttons.
  // A buy the broker has not answered frees its button too: the answer, when it comes, is taken
  // without it.
  QPointer<TForm60> self(this);
  const std::string broker = myclass->BrokerType.Get();
  const std::string brokerName = broker == "Binary" ? "Deriv" : "Quotex";
  auto answered = [self, up, broker, brokerName, account = ActiveAccount()](std::shared_ptr<Result> answer) {
    const std::string said = OrderAnswerText(up, answer.get(), brokerName);
    const bool notAnswered = answer && answer->Unanswered;
    if (notAnswered) GundraLog->WriteLine(kLogSource, said);
    const uint64_t requestId = answer ? answer->RequestId : 0;
    ui::Queue([self, up, said, account, notAnswered, broker, requestId] {
      if (!self) return;
      (up ? self->riseOrderWaiting_ : self->fallOrderWaiting_) = false;
      // An answer that comes after the account changed is not said under the new one's buttons.
      if (said.empty() || account != ActiveAccount()) return;
      const auto early = self->settledEarly_.find({broker, requestId});
      if (notAnswered && early != self->settledEarly_.end()) {
        const unanswered::SettledBuy settled = early->second;
        self->settledEarly_.erase(early);
        self->ShowOrderRefusal(SettledOrderText(up, settled));
        return;
      }
      self->ShowOrderRefusal(said);
      if (notAnswered) self->unansweredShown_ = UnansweredShown{broker, requestId, up};
    });
  };
  if (myclass->BrokerType == std::string("Binary")) {
    std::string why;
    waiting =
        RiseFallPanel->SendOrder(myclass->CurrentSymbolValue.Get(), up ? "CALL" : "PUT", answered, &why);
    if (!waiting) ShowOrderRefusal("Order not sent: " + why);
    return;
  }
  const std::string symbol = myclass->CurrentSymbol.Get();
  if (QuotexPanel->ComboBox1->currentIndex() < 0) {
    notSent("no expiry is offered for " + symbol);
    ShowQuotexPayout();
    return;
  }
  const auto stake = ReadWholeNumber(QuotexPanel->Edit1->text().toStdString(), "Amount", 1);
  if (!stake.Value) {
    notSent(stake.Why);
    return;
  }
  const auto seconds = static_cast<QuotexBroker::ExpiryEnum>(
      ExpirySeconds(QuotexPanel->ComboBox1->currentText().toStdString()));
  const int32_t amount = *stake.Value;
  // The order waits for the broker's reply on a pool thread; its outcome reaches the log and
  // the grids through the Quotex handler.
  waiting = true;
  concurrency::RunTask([symbol, up, amount, seconds, answered] {
    std::shared_ptr<Result> result;
    const auto release = qScopeGuard([&] { answered(result); });
    result = QuotexCon->SendOrder(symbol, up ? "call" : "put", amount, seconds, "", UserOrder, 0, 1, "", 0,
                                  kLogSource);
  });
}
