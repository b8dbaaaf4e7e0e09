// The PIN box: asks for the six-digit code Quotex sends by e-mail.
#include "terminal/pin_box.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "terminal/main_window.h"

TForm75* Form75 = nullptr;

TForm75::TForm75(QWidget* owner) : ui::FormBase("PIN Code", 360, 188, owner, CloseGlyph::None) {
  setObjectName(QStringLiteral("Form75"));

  auto* layout = new QVBoxLayout(Client());
  layout->setContentsMargins(16, 10, 16, 10);
  layout->setSpacing(6);

  PromptLabel = new QLabel(QStringLiteral("Enter your Quotex PIN code (sent via email)."), Client());
  PromptLabel->setObjectName(QStringLiteral("Label1"));
  layout->addWidget(PromptLabel);

  Edit1 = new QLineEdit(Client());
  Edit1->setObjectName(QStringLiteral("Edit1"));
  layout->addWidget(Edit1);
  NoticeLabel = new QLabel(Client());
  NoticeLabel->setObjectName(QStringLiteral("NoticeLabel"));
  NoticeLabel->setStyleSheet(QStringLiteral("color: rgb(200, 40, 40);"));
  NoticeLabel->setWordWrap(true);
  NoticeLabel->hide();
  layout->addWidget(NoticeLabel);
  layout->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button2 = new QPushButton(QStringLiteral("OK"), Client());
  Button2->setObjectName(QStringLiteral("Button2"));
  Button1 = new QPushButton(QStringLiteral("Cancel"), Client());
  Button1->setObjectName(QStringLiteral("Button1"));
  buttons->addWidget(Button2);
  buttons->addWidget(Button1);
  layout->addLayout(buttons);

  QObject::connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // Return in the edit submits the code, as OK does.
  QObject::connect(Edit1, &QLineEdit::returnPressed, this, [this] { Button2Click(); });
  SetEscapeAction([this] { Button1Click(); });
}

void TForm75::SetNotice(const std::string& notice) {
  NoticeLabel->setText(QString::fromStdString(notice));
  NoticeLabel->setVisible(!notice.empty());
}

void TForm75::Button2Click() {
  Accepted = true;
  close();
}

void TForm75::Button1Click() {
  close();
}

std::string TForm75::Code() const {
  return Edit1->text().toStdString();
}

void TForm75::HeaderMouseDown(QMouseEvent& event) {
  mousedown1(event);
}

void TForm75::mousedown1(QMouseEvent& event) {
  if (event.button() != Qt::LeftButton) return;
  dragOffset_ = event.globalPosition().toPoint() - pos();
  dragging_ = true;
}

bool TForm75::eventFilter(QObject* watched, QEvent* event) {
  if (watched == HeaderPanel() && dragging_) {
    if (event->type() == QEvent::MouseMove) {
      move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - dragOffset_);
    } else if (event->type() == QEvent::MouseButtonRelease) {
      dragging_ = false;
    }
  }
  return ui::FormBase::eventFilter(watched, event);
}

PinBoxAnswer ShowPinBox(const std::string& notice) {
  // Over the dialog that is up (the add window, the login window, a message box), modal to the
  // application as that dialog is, so that it takes the trader's input; with no dialog up, over the
  // main window, which stays usable while the sign-in waits for the code: its close glyph ends the
  // program with the box open. A dialog that opens later takes the box as its own.
  QWidget* dialog = QApplication::activeModalWidget();
  QPointer<TForm75> box = new TForm75(dialog ? dialog : Form60);
  box->SetNotice(notice);
  box->SetStaysReachable(true);
  box->Edit1->setFocus();
  if (dialog) {
    box->ShowModal();
  } else {
    box->ShowAndWait();
  }
  // A box that went with its owner gave no code.
  if (!box) return PinBoxAnswer{};
  PinBoxAnswer answer{box->Accepted, box->Code()};
  delete box.data();
  return answer;
}

void InstallPinBoxHook() {
  QuotexWindowHooks.ShowPinBox = ShowPinBox;
}
