// The bot window: an empty panel under the header.
#include "terminal/bot_window.h"

#include <QVBoxLayout>

TBotWindow* BotWindow = nullptr;

TBotWindow::TBotWindow(QWidget* owner) : ui::FormBase("Bot", 428, 328, owner) {
  setObjectName(QStringLiteral("BotWindow"));
  auto* layout = new QVBoxLayout(Client());
  layout->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QWidget(Client());
  Panel1->setObjectName(QStringLiteral("Panel1"));
  layout->addWidget(Panel1);
}
