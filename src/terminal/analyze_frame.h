// TAnalyzeFrame: the account-analysis page of the main window, a layout without behaviour.
#pragma once

#include <QWidget>

class QLabel;

class TAnalyzeFrame : public QWidget {
 public:
  explicit TAnalyzeFrame(QWidget* parent = nullptr);

  QLabel* TitleLabel = nullptr;
};
