// The PIN box: asks for the six-digit code Quotex sends by e-mail.
#pragma once

#include "ui/form_base.h"

class TForm75 : public ui::FormBase {
 public:
  explicit TForm75(QWidget* owner = nullptr);
};

extern TForm75* Form75;
