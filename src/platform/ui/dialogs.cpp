// Message boxes and modal windows through one replaceable seam.
#include "ui/dialogs.h"

#include <QMessageBox>

#include "ui/form_base.h"

namespace ui {

DialogSeam DefaultDialogs() {
  DialogSeam seam;
  seam.Message = [](const std::string& text) {
    // The default box has no parent window and blocks in its own loop until closed.
    QMessageBox::information(nullptr, QStringLiteral("Sarvelion"), QString::fromStdString(text));
  };
  seam.Modal = [](FormBase& window) { window.ShowModal(); };
  return seam;
}

DialogSeam& Dialogs() {
  // Built on first use; tests change this same object in place, so every later call sees their
  // members.
  static DialogSeam seam = DefaultDialogs();
  return seam;
}

namespace {
bool g_closing = false;
}  // namespace

void SetClosing(bool closing) {
  g_closing = closing;
}

bool Closing() {
  return g_closing;
}

void ShowMessage(const std::string& text) {
  // A member a test has cleared is skipped, and nothing is shown once closing is set.
  if (!g_closing && Dialogs().Message) Dialogs().Message(text);
}

void ShowModal(FormBase& window) {
  if (!g_closing && Dialogs().Modal) Dialogs().Modal(window);
}

}  // namespace ui
