// The main window: charts, grids, trade panels and menus.
#pragma once

#include "ui/form_base.h"

class TForm60 : public ui::FormBase {
 public:
  explicit TForm60(QWidget* owner = nullptr);
};

extern TForm60* Form60;
