// The bot window: an empty panel under the header.
#include "terminal/bot_window.h"

TBotWindow* BotWindow = nullptr;

TBotWindow::TBotWindow(QWidget* owner) : ui::FormBase("Bot", 428, 328, owner) {
  setObjectName(QStringLiteral("BotWindow"));
}
