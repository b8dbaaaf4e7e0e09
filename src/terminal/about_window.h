// The about window: product name and version.
#pragma once

#include "ui/form_base.h"

class QLabel;

class TAboutWindow : public ui::FormBase {
 public:
  explicit TAboutWindow(QWidget* owner = nullptr);

  QLabel* Image1 = nullptr;
  QLabel* ProductLabel = nullptr;  // "Sarvelion" in 18-pt type
  QLabel* VersionLabel = nullptr;
  QLabel* NameLabel = nullptr;
};

extern TAboutWindow* AboutWindow;
