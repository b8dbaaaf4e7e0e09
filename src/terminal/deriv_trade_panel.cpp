// TFrame65: the Deriv Rise/Fall panel's controls.
#include "terminal/deriv_trade_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

TFrame65::TFrame65(QWidget* parent) : QWidget(parent) {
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
  Edit1 = new QLineEdit(QStringLiteral("1"), TabControl4);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  TabControl4->addTab(Edit1, QStringLiteral("Amount"));
  layout->addWidget(TabControl4);
  CheckBoxAllowEqual = new QCheckBox(QStringLiteral("Allow Equal"), this);
  CheckBoxAllowEqual->setObjectName(QStringLiteral("CheckBoxAllowEqual"));
  layout->addWidget(CheckBoxAllowEqual);
}
