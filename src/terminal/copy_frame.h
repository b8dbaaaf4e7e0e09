// TCopyFrame: the signals page of the main window, a layout without behaviour of its own.
#pragma once

#include <QWidget>

class QLabel;
class QTableWidget;

class TCopyFrame : public QWidget {
 public:
  explicit TCopyFrame(QWidget* parent = nullptr);

  QLabel* TitleLabel = nullptr;
  QTableWidget* SignalGrid = nullptr;  // the signal providers, empty
};
