// The main window's trade area: price, the Deriv and Quotex panels, Up and Down with their
// payout labels, and the closed-market notice (TForm60, part of main_window.h).
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "terminal/deriv_trade_panel.h"
#include "terminal/main_window.h"
#include "terminal/quotex_trade_panel.h"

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
  priceLayout->addWidget(PriceLabel);
  tabLayout->addWidget(Panel9);
  RiseFallPanel = new TFrame65(tab);
  RiseFallPanel->hide();
  tabLayout->addWidget(RiseFallPanel);
  QuotexPanel = new TQoutexUpLowFrame(tab);
  tabLayout->addWidget(QuotexPanel, 1);
  TradePanel->addTab(tab, QStringLiteral("Up/Down"));
  area->addWidget(TradePanel, 1);

  auto* buttons = new QVBoxLayout;
  auto side = [&](QLabel*& label, const char* labelName, QPushButton*& button, const char* buttonName,
                  const char* text) {
    label = new QLabel(QStringLiteral("Payout $1.95"), Panel5);
    label->setObjectName(QString::fromLatin1(labelName));
    button = new QPushButton(QString::fromLatin1(text), Panel5);
    button->setObjectName(QString::fromLatin1(buttonName));
    buttons->addWidget(label);
    buttons->addWidget(button);
  };
  side(RiseLabel, "RiseLabel", RiseButton, "RiseButton", "Up");
  side(FallLabel, "FallLabel", FallButton, "FallButton", "Down");
  area->addLayout(buttons);

  MarketClosedLabel =
      new QLabel(QStringLiteral("The market is currently closed. Please check another symbol"), this);
  MarketClosedLabel->setObjectName(QStringLiteral("MarketClosedLabel"));
  MarketClosedLabel->setWordWrap(true);
  MarketClosedLabel->hide();
}

// Temporary until the trade panels land: the panel is not rebuilt.
void TForm60::SendOrderGridInitilize() {}
