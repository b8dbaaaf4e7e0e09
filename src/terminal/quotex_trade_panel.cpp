// TQoutexUpLowFrame: the Quotex panel's controls.
#include "terminal/quotex_trade_panel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

// Stacks two tab widgets in a zero-margin vertical layout: the expiry combo box is the only page
// of DurationTab, and the stake edit, preset to "1", is the only page of TabControl4. The closing
// stretch keeps both at the top.
TQoutexUpLowFrame::TQoutexUpLowFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("QuotexPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  DurationTab = new QTabWidget(this);
  DurationTab->setObjectName(QStringLiteral("DurationTab"));
  ComboBox1 = new QComboBox(DurationTab);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  // These four item texts are the ones kExpiries in trade_inputs.cpp maps to 60 to 300 seconds;
  // index 0 makes "Minute1" the default.
  for (const char* item : {"Minute1", "Minute2", "Minute3", "Minute5"})
    ComboBox1->addItem(QString::fromLatin1(item));
  ComboBox1->setCurrentIndex(0);
  DurationTab->addTab(ComboBox1, QStringLiteral("Duration"));
  layout->addWidget(DurationTab);
  TabControl4 = new QTabWidget(this);
  TabControl4->setObjectName(QStringLiteral("TabControl4"));
  Edit1 = new QLineEdit(QStringLiteral("1"), TabControl4);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  TabControl4->addTab(Edit1, QStringLiteral("Amount"));
  layout->addWidget(TabControl4);
  layout->addStretch(1);
}
