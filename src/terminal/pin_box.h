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

// Makes a new PIN box with the notice, waits until it is closed and reads it. Over the dialog that
// is up, modal as that dialog is; with none up, over the main window, the other windows usable
// meanwhile. The box stays usable whatever dialog opens after it. UI thread.
PinBoxAnswer ShowPinBox(const std::string& notice);

// Lets the Quotex web sign-in reach the PIN box (QuotexWindowHooks.ShowPinBox).
void InstallPinBoxHook();
