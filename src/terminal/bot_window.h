// The bot window: an empty panel under the header.
#pragma once

#include "ui/form_base.h"

class TBotWindow : public ui::FormBase {
 public:
  explicit TBotWindow(QWidget* owner = nullptr);

  QWidget* Panel1 = nullptr;  // the empty panel below the header
};

extern TBotWindow* BotWindow;
