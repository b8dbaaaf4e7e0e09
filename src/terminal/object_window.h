// The drawing-object window: an empty panel under the header.
#pragma once

#include "ui/form_base.h"

class TObjectWindow : public ui::FormBase {
 public:
  explicit TObjectWindow(QWidget* owner = nullptr);

  QWidget* Panel1 = nullptr;  // the empty panel below the header
};

extern TObjectWindow* ObjectWindow;
