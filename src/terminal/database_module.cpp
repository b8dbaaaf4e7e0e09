// The database module: holds the local database's driver settings; never shown.
#include "terminal/database_module.h"

TForm63* Form63 = nullptr;

TForm63::TForm63(QWidget* owner) : ui::FormBase("", 640, 480, owner) {
  setObjectName(QStringLiteral("Form63"));
}
