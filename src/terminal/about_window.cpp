// The about window: product name and version.
#include "terminal/about_window.h"

TAboutWindow* AboutWindow = nullptr;

TAboutWindow::TAboutWindow(QWidget* owner) : ui::FormBase("About", 380, 288, owner) {
  setObjectName(QStringLiteral("AboutWindow"));
}
