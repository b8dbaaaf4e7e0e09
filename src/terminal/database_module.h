// The database module: holds the local database's driver settings; never shown.
#pragma once

#include "ui/form_base.h"

class TForm63 : public ui::FormBase {
 public:
  explicit TForm63(QWidget* owner = nullptr);
};

extern TForm63* Form63;
