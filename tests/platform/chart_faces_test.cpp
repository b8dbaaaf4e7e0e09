// Chart faces over widgets: cursor shapes on the widget, a pressed button without its click.
#include <gtest/gtest.h>

#include <QToolButton>
#include <QWidget>
#include <memory>

#include "ui/chart_adapters.h"

namespace {

TEST(CursorAdapter, SetsTheWidgetsCursorShape) {
  auto widget = std::make_unique<QWidget>();
  ui::CursorAdapter cursor(widget.get());
  // Each case pairs a chart cursor value with the Qt shape the adapter must put on the widget. The
  // last case, crDefault, checks that the adapter goes back to the arrow after the sizing shapes.
  const struct {
    ui::Cursor cursor;
    Qt::CursorShape shape;
  } cases[] = {{ui::Cursor::crSizeAll, Qt::SizeAllCursor},    {ui::Cursor::crSizeWE, Qt::SizeHorCursor},
               {ui::Cursor::crSizeNS, Qt::SizeVerCursor},     {ui::Cursor::crSizeNWSE, Qt::SizeFDiagCursor},
               {ui::Cursor::crSizeNESW, Qt::SizeBDiagCursor}, {ui::Cursor::crDefault, Qt::ArrowCursor}};
  for (const auto& c : cases) {
    cursor.SetCursor(c.cursor);
    EXPECT_EQ(widget->cursor().shape(), c.shape);
    EXPECT_EQ(cursor.CurrentCursor(), c.cursor);
  }
  // Destroying the widget while the adapter still lives checks that a later SetCursor does not
  // touch the freed widget. The test passes if that call returns.
  widget.reset();
  cursor.SetCursor(ui::Cursor::crSizeAll);  // the widget is gone: nothing happens
}

TEST(PressedAdapter, PressesWithoutClicking) {
  // Runs once with a checkable button, where being pressed shows as checked, and once with a plain
  // button, where it shows as held down.
  for (const bool checkable : {true, false}) {
    QToolButton button;
    button.setCheckable(checkable);
    int clicks = 0;
    QObject::connect(&button, &QToolButton::clicked, [&] { ++clicks; });
    ui::PressedAdapter pressed(&button);
    pressed.SetPressed(true);
    EXPECT_TRUE(pressed.Pressed());
    EXPECT_EQ(checkable ? button.isChecked() : button.isDown(), true);
    pressed.SetPressed(false);
    EXPECT_FALSE(pressed.Pressed());
    // SetPressed must fire no clicked signal in either mode, so handlers wired to the click stay
    // untouched by setting the state.
    EXPECT_EQ(clicks, 0);
  }
}

}  // namespace
