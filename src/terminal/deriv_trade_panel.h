// TFrame65: the Deriv Rise/Fall panel of the trade area (duration, amount, Allow Equal).
#pragma once

#include <QWidget>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTabWidget;
class QTimeEdit;

class TFrame65 : public QWidget {
 public:
  explicit TFrame65(QWidget* parent = nullptr);

  QTabWidget* DurationTab = nullptr;
  QComboBox* ComboBox1 = nullptr;  // duration unit
  QLineEdit* Edit2 = nullptr;      // duration count
  QDateEdit* DateEdit1 = nullptr;
  QTimeEdit* TimeEdit1 = nullptr;
  QTabWidget* TabControl4 = nullptr;
  QLineEdit* Edit1 = nullptr;  // stake
  QCheckBox* CheckBoxAllowEqual = nullptr;
  int64_t LastSendTime = 0;
};
