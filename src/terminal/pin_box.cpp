// The PIN box: asks for the six-digit code Quotex sends by e-mail.
#include "terminal/pin_box.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "core/logger.h"
#include "terminal/main_window.h"
#include "ui/dialogs.h"
#include "ui/dispatch.h"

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

namespace {

constexpr const char* kNotShownAtExit = "Quotex PIN box not shown: the program is closing";

// One ask's answer, handed from the box to whoever waits for it; the first answer given counts.
class PinBoxWait {
 public:
  void Give(PinBoxAnswer answer) {
    std::function<void()> given;
    {
      std::lock_guard lock(mutex_);
      if (given_) return;
      given_ = true;
      answer_ = std::move(answer);
      given = std::move(onGiven_);
    }
    changed_.notify_all();
    if (given) given();
  }
  // Runs on the giving thread once the answer is given (at once when it was).
  void OnGiven(std::function<void()> given) {
    {
      std::lock_guard lock(mutex_);
      if (!given_) {
        onGiven_ = std::move(given);
        return;
      }
    }
    given();
  }
  PinBoxAnswer Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return given_; });
    return answer_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool given_ = false;
  PinBoxAnswer answer_;
  std::function<void()> onGiven_;
};

// Opens a new box that answers wait when it closes, or goes (UI thread). Once the main window
// has closed, the answer is Cancel at once: nobody could type a code any more.
TForm75* OpenBox(const std::string& notice, const std::shared_ptr<PinBoxWait>& wait) {
  if (ui::Closing()) {
    GundraLog->WriteLine("Sarvelion", kNotShownAtExit);
    wait->Give({});
    return nullptr;
  }
  // A window of its own: no dialog it opens over can take it along when it goes.
  auto* box = new TForm75;
  box->SetNotice(notice);
  QObject::connect(box, &QObject::destroyed, [wait] { wait->Give({}); });
  box->SetClosedHandler([box, wait] {
    wait->Give({box->Accepted, box->Code()});
    box->deleteLater();
  });
  box->Edit1->setFocus();
  // Over the window in use, or the main window when none is.
  const QWidget* active = QApplication::activeWindow();
  box->ShowOnTop(active ? active : Form60);
  return box;
}

}  // namespace

PinBoxAnswer ShowPinBox(const std::string& notice) {
  auto wait = std::make_shared<PinBoxWait>();
  if (!ui::IsUiThread()) {
    // Through the synchronous hand-over, which the UI thread serves also while it waits for the
    // sessions to end at the exit.
    ui::Synchronize([&notice, &wait] { OpenBox(notice, wait); });
    return wait->Wait();
  }
  // A sign-in run on the UI thread itself waits in a loop of its own, which a loop opened inside it
  // (a modal dialog) holds until that one ends.
  QEventLoop loop;
  QPointer<TForm75> box = OpenBox(notice, wait);
  wait->OnGiven([&loop] { loop.quit(); });
  if (box) loop.exec(QEventLoop::DialogExec);
  // The loop also ends with the program's: a box still open then gives no code.
  if (box) box->Button1Click();
  return wait->Wait();
}

void CancelPinBoxes() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* box = dynamic_cast<TForm75*>(window); box && box->isVisible()) box->Button1Click();
  }
}

void InstallPinBoxHook() {
  QuotexWindowHooks.ShowPinBox = ShowPinBox;
}
