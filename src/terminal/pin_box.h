// The PIN box: asks for the six-digit code Quotex sends by e-mail.
#pragma once

#include <QPoint>

#include "brokers/quotex_hooks.h"
#include "ui/form_base.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TForm75 : public ui::FormBase {
 public:
  // Builds the box with the drag offset cleared and Accepted false.
  explicit TForm75(QWidget* owner = nullptr);

  // OK: accepts and closes the box.
  void Button2Click();
  // Cancel: closes the box; Accepted stays false.
  void Button1Click();
  // A press on the header strip starts dragging the box with the left button.
  void mousedown1(QMouseEvent& event);

  // The text of Edit1 as UTF-8.
  std::string Code() const;
  // Shows why the code is asked again (empty hides the line).
  void SetNotice(const std::string& notice);

  QLabel* PromptLabel = nullptr;
  QLineEdit* Edit1 = nullptr;
  // Under the edit: why the code is asked again; hidden at the first ask.
  QLabel* NoticeLabel = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button1 = nullptr;
  // Set by OK.
  bool Accepted = false;

 protected:
  void HeaderMouseDown(QMouseEvent& event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Where the pointer holds the box, from the box's top-left corner, while it is dragged.
  QPoint dragOffset_;
  bool dragging_ = false;
};

extern TForm75* Form75;

// Asks for the code in a new PIN box with the notice and returns its answer once OK, Return,
// Cancel or Escape closes it. Called on the signing-in thread: the box opens on the UI thread,
// which stays free meanwhile, so that the code goes to the sign-in the moment it is given,
// whatever dialog opened after the box. The box is a window of its own, kept over the program's
// other windows (FormBase::ShowOnTop), the other windows usable meanwhile. A sign-in run on the UI
// thread waits in a loop of its own. Once the main window has closed no box opens: the answer is
// Cancel, logged.
PinBoxAnswer ShowPinBox(const std::string& notice);

// Closes every PIN box still open as Cancel, so that the sign-ins waiting on them end (the program
// closes). UI thread.
void CancelPinBoxes();

// Lets the Quotex web sign-in reach the PIN box (QuotexWindowHooks.ShowPinBox).
void InstallPinBoxHook();
