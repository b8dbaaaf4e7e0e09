// The drawing-object window: an empty panel under the header.
#pragma once

#include "ui/form_base.h"

class TObjectWindow : public ui::FormBase {
 public:
  explicit TObjectWindow(QWidget* owner = nullptr);
};

extern TObjectWindow* ObjectWindow;
