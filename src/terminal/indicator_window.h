// The indicator window: an empty panel under the header.
#pragma once

#include "ui/form_base.h"

class TIndicatorWindow : public ui::FormBase {
 public:
  explicit TIndicatorWindow(QWidget* owner = nullptr);
};

extern TIndicatorWindow* IndicatorWindow;
