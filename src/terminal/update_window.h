// The update window: checks for a newer program version.
#pragma once

#include "ui/form_base.h"

class TUpdateWindow1 : public ui::FormBase {
 public:
  explicit TUpdateWindow1(QWidget* owner = nullptr);
};

extern TUpdateWindow1* UpdateWindow1;
