// The one way message boxes and modal windows are opened, so that a test can answer them and
// never waits on a window nobody closes.
#pragma once

#include <functional>
#include <string>

namespace ui {

class FormBase;

struct DialogSeam {
  // Shows a message box and returns once it is closed.
  std::function<void(const std::string& text)> Message;
  // Shows a window modally and returns once it is closed.
  std::function<void(FormBase& window)> Modal;
};

// The message box and FormBase::ShowModal.
DialogSeam DefaultDialogs();

// The seam in use; tests replace its members and restore DefaultDialogs() afterwards.
DialogSeam& Dialogs();

// Whether the program is closing: once its event loop has ended no message box or modal window
// is shown any more (ShowMessage and ShowModal return at once). Nobody could answer one, and its
// own loop would keep the process alive behind the closed main window. UI thread.
void SetClosing(bool closing);
bool Closing();

// A message box with text (UI thread).
void ShowMessage(const std::string& text);

// window shown modally (UI thread).
void ShowModal(FormBase& window);

}  // namespace ui
