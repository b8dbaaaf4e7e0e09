// TQoutexUpLowFrame: the Quotex panel of the trade area (expiry and amount).
#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;
class QTabWidget;

class TQoutexUpLowFrame : public QWidget {
 public:
  explicit TQoutexUpLowFrame(QWidget* parent = nullptr);

  QTabWidget* DurationTab = nullptr;
  QComboBox* ComboBox1 = nullptr;  // expiry
  QTabWidget* TabControl4 = nullptr;
  QLineEdit* Edit1 = nullptr;  // stake
};
