// The PIN box: its controls, OK and Cancel (by click and by key), its use through the sign-in's
// hook (waited for, other windows usable), and dragging by the header.
#include "terminal/pin_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <future>

#include "support/pump.h"

namespace {

// The PIN box that is open now, once ShowModal has shown it.
TForm75* OpenBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = dynamic_cast<TForm75*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// Runs fn on the open box as soon as the modal loop shows it.
void WhenShown(std::function<void(TForm75&)> fn) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, fn] {
    if (TForm75* box = OpenBox()) {
      timer->stop();
      timer->deleteLater();
      fn(*box);
    }
  });
  timer->start(10);
}

TEST(PinBoxTest, IsABorderlessBoxWithPromptEditAndRightAlignedButtons) {
  TForm75 box;
  EXPECT_EQ(box.size(), QSize(360, 188));
  EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(box.Caption(), "PIN Code");
  EXPECT_EQ(box.CloseButton(), nullptr);
  EXPECT_EQ(box.HeaderPanel()->height(), 35);
  EXPECT_EQ(box.PromptLabel->text(), QStringLiteral("Enter your Quotex PIN code (sent via email)."));
  EXPECT_EQ(box.Button2->text(), QStringLiteral("OK"));
  EXPECT_EQ(box.Button1->text(), QStringLiteral("Cancel"));
  EXPECT_FALSE(box.Accepted);
  box.show();
  testsupport::PumpFor(std::chrono::milliseconds(20));
  const QRect ok = box.Button2->geometry();
  const QRect cancel = box.Button1->geometry();
  EXPECT_LT(ok.right(), cancel.left());
  EXPECT_GE(cancel.right(), box.width() - 20);
  EXPECT_GT(ok.left(), box.width() / 3);
  EXPECT_GT(ok.top(), box.Edit1->geometry().bottom());
  box.close();
}

TEST(PinBoxTest, OkAcceptsAndCancelDoesNotWhateverWasTyped) {
  struct Case {
    std::string typed;
    bool ok;
  };
  for (const Case& c : {Case{"482913", true}, Case{"", true}, Case{"482913", false}, Case{"", false}}) {
    TForm75 box;
    box.show();
    box.Edit1->setText(QString::fromStdString(c.typed));
    (c.ok ? box.Button2 : box.Button1)->click();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.Accepted, c.ok);
    EXPECT_EQ(box.Code(), c.typed);
  }
}

// As the sign-in asks: from a thread of its own, which the box's wait holds while the UI thread
// stays free.
PinBoxAnswer AskFromASignInThread() {
  auto asked = std::async(std::launch::async, [] { return QuotexWindowHooks.ShowPinBox(""); });
  EXPECT_TRUE(testsupport::PumpUntil(
      [&asked] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  return asked.get();
}

TEST(PinBoxTest, HookShowsANewBoxWaitsForItAndReadsIt) {
  QuotexWindowHooks.ShowPinBox = nullptr;
  InstallPinBoxHook();
  ASSERT_TRUE(QuotexWindowHooks.ShowPinBox);

  WhenShown([](TForm75& box) {
    // Waited for, but the other windows stay usable (the main window's close glyph among them);
    // a window of its own, which no other window takes along when it goes.
    EXPECT_FALSE(box.isModal());
    EXPECT_EQ(box.parentWidget(), nullptr);
    box.Edit1->setText(QString::fromUtf8("12 34\xc3\xa9"));
    box.Button2->click();
  });
  const PinBoxAnswer accepted = AskFromASignInThread();
  EXPECT_TRUE(accepted.Accepted);
  EXPECT_EQ(accepted.Code, "12 34\xc3\xa9");

  // Each use makes a new box: nothing typed before shows again.
  WhenShown([](TForm75& box) {
    EXPECT_TRUE(box.Edit1->text().isEmpty());
    box.Button1->click();
  });
  const PinBoxAnswer cancelled = AskFromASignInThread();
  EXPECT_FALSE(cancelled.Accepted);
  EXPECT_EQ(cancelled.Code, "");
  EXPECT_TRUE(testsupport::PumpUntil([] { return OpenBox() == nullptr; }));
  QuotexWindowHooks.ShowPinBox = nullptr;
}

// Typed and answered from the keyboard alone, through the window's event path: Return is OK,
// Escape is Cancel.
TEST(PinBoxTest, ReturnInTheEditSubmitsLikeOkAndEscapeCancels) {
  InstallPinBoxHook();
  for (const auto& [key, accepted] : {std::pair{Qt::Key_Return, true}, std::pair{Qt::Key_Escape, false}}) {
    SCOPED_TRACE(accepted ? "Return" : "Escape");
    WhenShown([key = key, accepted = accepted](TForm75& box) {
      QTest::keyClicks(box.Edit1, "482913");
      QTest::keyClick(box.Edit1, key);
      // A box that ignored the key gets the other answer, so that the test ends with the failure.
      QPointer<TForm75> open(&box);
      QTimer::singleShot(3000, [open, accepted] {
        if (open && open->isVisible()) (accepted ? open->Button1 : open->Button2)->click();
      });
    });
    const PinBoxAnswer answer = QuotexWindowHooks.ShowPinBox("");
    EXPECT_EQ(answer.Accepted, accepted);
    EXPECT_EQ(answer.Code, "482913");
    EXPECT_EQ(OpenBox(), nullptr);
  }
  QuotexWindowHooks.ShowPinBox = nullptr;
}

TEST(PinBoxTest, ANoticeSaysWhyTheCodeIsAskedAgain) {
  InstallPinBoxHook();
  bool noticeShown = false;
  WhenShown([&noticeShown](TForm75& box) {
    noticeShown = box.NoticeLabel->isVisible() &&
                  box.NoticeLabel->text() == QStringLiteral("Quotex refused the PIN. Please type it again");
    // The notice stands inside the box, clear of the buttons.
    EXPECT_LE(box.NoticeLabel->geometry().bottom(), box.Button2->geometry().top());
    box.Button1->click();
  });
  QuotexWindowHooks.ShowPinBox("Quotex refused the PIN. Please type it again");
  EXPECT_TRUE(noticeShown);
  // The first ask shows no notice.
  WhenShown([&noticeShown](TForm75& box) {
    noticeShown = box.NoticeLabel->isVisible();
    box.Button1->click();
  });
  QuotexWindowHooks.ShowPinBox("");
  EXPECT_FALSE(noticeShown);
  QuotexWindowHooks.ShowPinBox = nullptr;
}

TEST(PinBoxTest, HeaderDragMovesTheBoxWithThePointer) {
  TForm75 box;
  box.move(100, 100);
  box.show();
  testsupport::PumpFor(std::chrono::milliseconds(20));
  QWidget* header = box.HeaderPanel();
  const QPoint start = box.pos() + QPoint(50, 10);
  const QPoint local(50, 10);
  QMouseEvent press(QEvent::MouseButtonPress, local, start, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(header, &press);
  QMouseEvent move(QEvent::MouseMove, local, start + QPoint(30, 20), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(header, &move);
  EXPECT_EQ(box.pos(), QPoint(130, 120));
  QMouseEvent release(QEvent::MouseButtonRelease, local, start + QPoint(30, 20), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(header, &release);
  QMouseEvent after(QEvent::MouseMove, local, start + QPoint(90, 90), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(header, &after);
  EXPECT_EQ(box.pos(), QPoint(130, 120));
  box.close();
}

}  // namespace
