// The options window: edits the trading options.
#pragma once

#include "ui/form_base.h"

class TOptionWindow : public ui::FormBase {
 public:
  explicit TOptionWindow(QWidget* owner = nullptr);
};

extern TOptionWindow* OptionWindow;
