// The add-account window: adds a Deriv or Quotex broker account.
#include "terminal/add_account_window.h"

TForm65* Form65 = nullptr;

TForm65::TForm65(QWidget* owner) : ui::FormBase("Add Broker Account", 600, 472, owner) {
  setObjectName(QStringLiteral("Form65"));
}
