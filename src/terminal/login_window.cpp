// The service login window: signs the user in to the Sarvelion service.
#include "terminal/login_window.h"

TLoginWindow* LoginWindow = nullptr;

TLoginWindow::TLoginWindow(QWidget* owner) : ui::FormBase("Login", 500, 404, owner) {
  setObjectName(QStringLiteral("LoginWindow"));
}
