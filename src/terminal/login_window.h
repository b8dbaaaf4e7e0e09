// The service login window: signs the user in to the Sarvelion service.
#pragma once

#include "ui/form_base.h"

class TLoginWindow : public ui::FormBase {
 public:
  explicit TLoginWindow(QWidget* owner = nullptr);
};

extern TLoginWindow* LoginWindow;
