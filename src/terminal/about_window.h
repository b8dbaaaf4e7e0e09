// The about window: product name and version.
#pragma once

#include "ui/form_base.h"

class TAboutWindow : public ui::FormBase {
 public:
  explicit TAboutWindow(QWidget* owner = nullptr);
};

extern TAboutWindow* AboutWindow;
