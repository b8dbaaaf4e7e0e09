// The indicator window: an empty panel under the header.
#pragma once

#include "ui/form_base.h"

class TIndicatorWindow : public ui::FormBase {
 public:
  explicit TIndicatorWindow(QWidget* owner = nullptr);

  QWidget* Panel1 = nullptr;  // the empty panel below the header
};

extern TIndicatorWindow* IndicatorWindow;
