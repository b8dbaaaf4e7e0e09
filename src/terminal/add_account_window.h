// The add-account window: adds a Deriv or Quotex broker account.
#pragma once

#include "ui/form_base.h"

class TForm65 : public ui::FormBase {
 public:
  explicit TForm65(QWidget* owner = nullptr);
};

extern TForm65* Form65;
