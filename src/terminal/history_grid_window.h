// The stand-alone history grid window: a copy of the history grid's layout; never shown.
#pragma once

#include "ui/form_base.h"

class TForm74 : public ui::FormBase {
 public:
  explicit TForm74(QWidget* owner = nullptr);
};

extern TForm74* Form74;
