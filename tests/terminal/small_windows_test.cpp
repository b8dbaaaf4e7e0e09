// The small windows: caption, size and content, the close glyph's colours and click, Escape,
// dragging by the header like the main window; the copy and analysis pages start hidden.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <memory>

#include "support/pump.h"
#include "terminal/about_window.h"
#include "terminal/add_account_window.h"
#include "terminal/analyze_frame.h"
#include "terminal/bot_window.h"
#include "terminal/copy_frame.h"
#include "terminal/indicator_window.h"
#include "terminal/login_window.h"
#include "terminal/object_window.h"
#include "terminal/option_window.h"
#include "terminal/update_window.h"
#include "ui/form_base.h"
#include "window_fixture.h"

namespace {

using testsupport::PumpUntil;

struct WindowCase {
  // Makes a fresh window for each case. The loop owns it and deletes it at the end of the
  // iteration.
  std::function<ui::FormBase*()> make;
  const char* caption;
  QSize size;
};

TEST(SmallWindows, CaptionsSizesAndTheCloseGlyph) {
  const std::vector<WindowCase> cases{
      {[] { return new TAboutWindow; }, "About", QSize(380, 288)},
      {[] { return new TBotWindow; }, "Bot", QSize(428, 328)},
      {[] { return new TIndicatorWindow; }, "Indicators", QSize(428, 328)},
      {[] { return new TObjectWindow; }, "Chart Objects", QSize(428, 328)},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.caption);
    std::unique_ptr<ui::FormBase> window(c.make());
    EXPECT_EQ(window->Caption(), c.caption);
    EXPECT_EQ(window->size(), c.size);
    // Frameless: the window's own header and close glyph take the place of the system frame.
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ui::GlyphButton* close = window->CloseButton();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->GlyphColor(), 0xFF000000u);
    // The enter event is built with the local point (5,5) and its global equivalent and sent
    // straight to the button, so the hover colour can be checked without moving the real cursor.
    // The leave event then brings the first colour back.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), close->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(close, &enter);
    EXPECT_EQ(close->GlyphColor(), 0xFFFFFFFFu);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(close, &leave);
    EXPECT_EQ(close->GlyphColor(), 0xFF000000u);
    // A click on the glyph hides the window.
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
  }
}

TEST(SmallWindows, AboutShowsTheProductAndVersion) {
  TAboutWindow about;
  EXPECT_EQ(about.ProductLabel->text(), QStringLiteral("Sarvelion"));
  EXPECT_EQ(about.ProductLabel->font().pointSize(), 18);
  EXPECT_EQ(about.VersionLabel->text(), QStringLiteral("Version 3.0.0"));
  EXPECT_EQ(about.NameLabel->text(), QStringLiteral("Sarvelion"));
  // The image loaded: its pixmap is not null.
  EXPECT_FALSE(about.Image1->pixmap().isNull());
}

TEST(SmallWindows, ADialogDragsByItsHeader) {
  TBotWindow bot;
  bot.move(300, 200);
  bot.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bot));
  QWidget* header = bot.HeaderPanel();
  // The press point is (120,15) in the header, in global coordinates, so it can be mapped into the
  // caption label that lies over it.
  const QPoint pressGlobal = header->mapToGlobal(QPoint(120, 15));
  // The caption label takes the press on the way to the header.
  QWidget* caption = bot.CaptionLabel();
  QTest::mousePress(caption, Qt::LeftButton, {}, caption->mapFromGlobal(pressGlobal));
  QTest::mouseMove(caption, caption->mapFromGlobal(pressGlobal + QPoint(-40, 25)));
  // A move of (-40,25) from (300,200) should leave the window at (260,225). The move may arrive
  // through queued events, hence the wait.
  EXPECT_TRUE(PumpUntil([&] { return bot.pos() == QPoint(260, 225); }))
      << bot.pos().x() << "," << bot.pos().y();
  QTest::mouseRelease(caption, Qt::LeftButton, {}, caption->mapFromGlobal(pressGlobal + QPoint(-40, 25)));
  // Releasing the button ends the drag, so the global drag helper no longer reports one.
  EXPECT_FALSE(ui::GlobalDragHelper::Dragging());
}

TEST(SmallWindows, EscapeClosesTheDialogs) {
  struct Case {
    std::function<ui::FormBase*()> make;
    const char* focus;  // the control that has the key, or none for the window itself
  };
  const std::vector<Case> cases{
      {[] { return new TAboutWindow; }, nullptr},
      {[] { return new TOptionWindow; }, "AutoTradingEnabled"},
      {[] { return new TUpdateWindow1; }, "Button1"},
      {[] { return new TLoginWindow; }, "Edit1"},
      {[] { return new TLoginWindow; }, "Edit2"},
      {[] { return new TForm65; }, "QuotexEmailEdit"},
      {[] { return new TForm65; }, "S"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ui::FormBase> window(c.make());
    SCOPED_TRACE(window->Caption() + " " + (c.focus ? c.focus : ""));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The focus control is looked up by object name. Two cases each for the login window and for
    // TForm65 check Escape from different controls of the same window.
    QWidget* target = c.focus ? window->findChild<QWidget*>(QString::fromLatin1(c.focus)) : window.get();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
  }
}

using PagesTest = testsupport::WindowTest;

TEST_F(PagesTest, CopyAndAnalysisPagesStartHidden) {
  // Both pages are found by object name in the main window built by WindowTest.
  auto* copy = Find<TCopyFrame>("TCopyFrame");
  auto* analyze = Find<TAnalyzeFrame>("TAnalyzeFrame");
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(analyze, nullptr);
  EXPECT_FALSE(copy->isVisible());
  EXPECT_FALSE(analyze->isVisible());
  // The copy page's title is checked even while the page is hidden.
  EXPECT_EQ(copy->TitleLabel->text(), QStringLiteral("Signals"));
}

}  // namespace
