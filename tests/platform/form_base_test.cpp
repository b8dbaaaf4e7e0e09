// Borderless form base: header strip, close glyph colours and clicking, header presses, modal show.
#include "ui/form_base.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <chrono>
#include <future>

#include "support/pump.h"
#include "ui/first_frame_warmup.h"

namespace {

// Records each press that reaches the header hook, so tests can count which presses arrive and
// with which button.
class RecordingForm : public ui::FormBase {
 public:
  using ui::FormBase::FormBase;
  int header_presses = 0;
  Qt::MouseButton last_button = Qt::NoButton;

 protected:
  void HeaderMouseDown(QMouseEvent& event) override {
    ++header_presses;
    last_button = event.button();
  }
};

QRgb GlyphCentre(const ui::FormBase& form) {
  const QImage header = form.HeaderPanel()->grab().toImage();
  // The point (20, 17) from the close button's top-left is the middle of its 40 by 35 area, where
  // the glyph is drawn.
  const QPoint centre = form.CloseButton()->pos() + QPoint(20, 17);
  return header.pixel(centre);
}

void Send(QWidget* to, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
  // A release carries no held buttons. Other events carry the given button as held, and a move
  // sent with NoButton carries none.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, at, to->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(to, &event);
}

TEST(FormBase, BorderlessWindowWithHeaderAndClientArea) {
  ui::FormBase form("Chart Properties", 332, 276);
  form.show();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return form.isVisible(); }));

  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form.size(), QSize(332, 276));
  EXPECT_EQ(form.Caption(), "Chart Properties");
  EXPECT_EQ(form.CaptionLabel()->text(), QStringLiteral("Chart Properties"));
  EXPECT_EQ(form.CaptionLabel()->font().pixelSize(), 13);
  EXPECT_EQ(form.HeaderPanel()->geometry(), QRect(0, 0, 332, 35));
  // The header takes the top 35 rows across the full width, and the client takes the rest: 276 -
  // 35 = 241 rows.
  EXPECT_EQ(form.Client()->geometry(), QRect(0, 35, 332, 276 - 35));
  ASSERT_NE(form.CloseButton(), nullptr);
  EXPECT_EQ(form.CloseButton()->size(), QSize(40, 35));
  // right() of 331 is the last column of a form 332 pixels wide, so the close button sits flush
  // with the right edge.
  EXPECT_EQ(form.CloseButton()->geometry().right(), 331);
  EXPECT_FALSE(form.windowIcon().isNull());
  // The header shows the monogram from the first frame on: teal tile, white letter.
  const QImage icon = form.findChild<QLabel*>(QStringLiteral("IconImage"))->pixmap().toImage();
  ASSERT_FALSE(icon.isNull());
  EXPECT_EQ(QColor(icon.pixel(icon.width() / 2, 1)).name(), QStringLiteral("#008080"));
  int letter = 0;  // the tile has no red; the letter's stroke crosses the middle row
  // Counts the pixels on the middle row whose red is above 160. The teal tile has no red, so any
  // pixel counted belongs to the white letter.
  for (int x = 0; x < icon.width(); ++x) letter += qRed(icon.pixel(x, icon.height() / 2)) > 160;
  EXPECT_GT(letter, 0);

  form.SetCaption("Bot");
  EXPECT_EQ(form.CaptionLabel()->text(), QStringLiteral("Bot"));
}

TEST(FormBase, CloseGlyphTurnsWhileHovered) {
  ui::FormBase form("About", 380, 288);
  form.show();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return form.isVisible(); }));
  ui::GlyphButton* close = form.CloseButton();

  EXPECT_EQ(GlyphCentre(form), qRgb(0, 0, 0));
  // GlyphColor includes a fully opaque alpha byte, hence 0xFF000000 for black.
  EXPECT_EQ(close->GlyphColor(), 0xFF000000u);

  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(close, &enter);
  EXPECT_EQ(GlyphCentre(form), qRgb(255, 255, 255));
  EXPECT_EQ(close->GlyphColor(), 0xFFFFFFFFu);

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(close, &leave);
  EXPECT_EQ(GlyphCentre(form), qRgb(0, 0, 0));

  // A plain mouse move inside the button turns the glyph white again without a fresh Enter event.
  Send(close, QEvent::MouseMove, QPointF(20, 17), Qt::NoButton);
  EXPECT_EQ(GlyphCentre(form), qRgb(255, 255, 255));
}

TEST(FormBase, ClickingTheCloseGlyphClosesTheWindow) {
  ui::FormBase form("Update", 380, 288);
  int closed = 0;
  form.SetClosedHandler([&] { ++closed; });
  form.show();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return form.isVisible(); }));

  Send(form.CloseButton(), QEvent::MouseButtonPress, QPointF(20, 17));
  EXPECT_TRUE(form.isVisible());  // a click is a press and a release
  Send(form.CloseButton(), QEvent::MouseButtonRelease, QPointF(20, 17));
  // Only the release closes the form, and the closed handler runs exactly once.
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(closed, 1);
}

TEST(FormBase, WindowWithoutCloseGlyph) {
  // CloseGlyph::None creates no close button at all rather than a hidden one, so the header has no
  // child of the glyph type.
  ui::FormBase form("PIN Code", 360, 188, nullptr, ui::FormBase::CloseGlyph::None);
  EXPECT_EQ(form.CloseButton(), nullptr);
  EXPECT_EQ(form.HeaderPanel()->findChild<ui::GlyphButton*>(), nullptr);
}

TEST(FormBase, PressesOnTheHeaderReachTheHook) {
  RecordingForm form("Login", 500, 404);
  form.show();
  ASSERT_TRUE(testsupport::PumpUntil([&] { return form.isVisible(); }));

  Send(form.HeaderPanel(), QEvent::MouseButtonPress, QPointF(200, 10), Qt::RightButton);
  EXPECT_EQ(form.header_presses, 1);
  EXPECT_EQ(form.last_button, Qt::RightButton);

  // The caption lets presses through to the header.
  QLabel* caption = form.CaptionLabel();
  // The press lands on the caption label at (2, 2) and still reaches the hook, now with the left
  // button.
  Send(caption, QEvent::MouseButtonPress, QPointF(2, 2));
  EXPECT_EQ(form.header_presses, 2);
  EXPECT_EQ(form.last_button, Qt::LeftButton);

  Send(form.CloseButton(), QEvent::MouseButtonPress, QPointF(20, 17));
  Send(form.Client(), QEvent::MouseButtonPress, QPointF(20, 20));
  // Presses on the close button and on the client area are not header presses, so the count stays
  // at 2.
  EXPECT_EQ(form.header_presses, 2);
}

TEST(FormBase, ShowModalReturnsWhenTheWindowCloses) {
  ui::FormBase owner("Sarvelion", 800, 600);
  // Qt frees the dialog along with its parent, owner, so it needs no delete.
  auto* dialog = new ui::FormBase("Options", 500, 500, &owner);
  int closed = 0;
  dialog->SetClosedHandler([&] { ++closed; });
  bool wasModal = false;
  // A zero-delay timer runs only once events are processed, which here means inside ShowModal's
  // own loop. It checks the modality, then clicks close, which is what lets ShowModal return.
  QTimer::singleShot(0, dialog, [&] {
    wasModal = dialog->isVisible() && dialog->windowModality() == Qt::ApplicationModal;
    dialog->CloseButton()->click();
  });
  dialog->ShowModal();
  EXPECT_TRUE(wasModal);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(dialog->isVisible());
  // Closing hides the dialog but keeps it: it is still a window, and owner is still its parent.
  EXPECT_TRUE(dialog->isWindow());
  EXPECT_EQ(dialog->parentWidget(), &owner);
}

TEST(GlyphButton, DrawsEachWindowGlyph) {
  ui::GlyphButton button(ui::GlyphButton::Glyph::Minimize);
  auto inkRows = [&] {
    const QImage image = button.grab().toImage();
    int rows = 0;
    for (int y = 0; y < image.height(); ++y) {
      bool ink = false;
      for (int x = 0; x < image.width(); ++x) ink = ink || image.pixel(x, y) == qRgb(0, 0, 0);
      rows += ink ? 1 : 0;
    }
    return rows;
  };
  // Each glyph is told apart by how many rows hold black pixels: one row for Minimize, 11 for
  // Maximize, and more than 5 for Restore.
  EXPECT_EQ(inkRows(), 1);
  button.SetGlyph(ui::GlyphButton::Glyph::Maximize);
  EXPECT_EQ(inkRows(), 11);
  button.SetGlyph(ui::GlyphButton::Glyph::Restore);
  EXPECT_EQ(button.CurrentGlyph(), ui::GlyphButton::Glyph::Restore);
  EXPECT_GT(inkRows(), 5);
}

}  // namespace

// The warm-up's thread ends whether or not the application object came: a program whose
// application object could not be made must not hang on it.
TEST(FirstFrameWarmup, EndsWithOrWithoutTheApplicationObject) {
  // Without a warm-up there is nothing to wait for.
  ui::FirstFrameWarmup::WaitForFontConfiguration();
  // Once without ApplicationMade and once with it, WaitForFontConfiguration must return. Running
  // on an async thread lets a hang show as the 30-second wait running out.
  for (const bool made : {false, true}) {
    auto ended = std::async(std::launch::async, [made] {
      ui::FirstFrameWarmup warmup;
      if (made) warmup.ApplicationMade();
      ui::FirstFrameWarmup::WaitForFontConfiguration();
    });
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "made " << made;
  }
  EXPECT_FALSE(ui::ApplicationIconImage().isNull());
}
