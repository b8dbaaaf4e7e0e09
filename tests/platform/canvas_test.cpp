// Canvas: fills at an opacity, lines with the stroke, aligned unwrapped texts and measuring.
#include "ui/canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <functional>

namespace {

QImage Render(int width, int height, const std::function<void(ui::Canvas&)>& paint) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  {
    ui::Canvas canvas(painter);
    paint(canvas);
  }
  painter.end();
  return image;
}

// The smallest rectangle holding every pixel that is not white.
QRect Ink(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Pixels are compared exactly against opaque white in ARGB32, so both antialiased edges and
      // alpha count as ink.
      if (image.pixel(x, y) != qRgb(255, 255, 255)) box = box.united(QRect(x, y, 1, 1));
    }
  }
  return box;
}

TEST(Canvas, FillRectBlendsColourAlphaAndOpacity) {
  struct Case {
    ui::Argb color;
    double opacity;
    QRgb expected;
  };
  // The cases work out over white as follows: 211 at 0.5 gives 211*0.5+255*0.5=233; black at 0.2
  // gives 255*0.8=204; alpha 0x80 (about 0.5) of red leaves red at 255 and gives green and blue
  // 255*(1-128/255)=127. The tolerance is 2.
  const Case cases[] = {
      {0xFFD3D3D3, 1.0, qRgb(211, 211, 211)},
      {0xFFD3D3D3, 0.5, qRgb(233, 233, 233)},
      {0xFF000000, 0.2, qRgb(204, 204, 204)},
      {0x80FF0000, 1.0, qRgb(255, 127, 127)},
  };
  for (const Case& c : cases) {
    const QImage image = Render(40, 40, [&](ui::Canvas& canvas) {
      canvas.SetFillColor(c.color);
      // The rectangle is given by corners, so {10, 5, 30, 25} covers 20 by 20 pixels from (10, 5),
      // which matches the Ink check below.
      canvas.FillRect({10, 5, 30, 25}, c.opacity);
    });
    const QRgb got = image.pixel(20, 15);
    EXPECT_NEAR(qRed(got), qRed(c.expected), 2) << std::hex << c.color << " at " << c.opacity;
    EXPECT_NEAR(qGreen(got), qGreen(c.expected), 2);
    EXPECT_NEAR(qBlue(got), qBlue(c.expected), 2);
    EXPECT_EQ(Ink(image), QRect(10, 5, 20, 20));
  }
}

TEST(Canvas, FillRectWithItsOwnColourKeepsTheCanvasFill) {
  ui::Argb after = 0;
  const QImage image = Render(20, 20, [&](ui::Canvas& canvas) {
    canvas.SetFillColor(0xFF0000FF);
    // The colour argument paints this rectangle only; FillColor still reports the canvas fill
    // afterwards.
    canvas.FillRect({0, 0, 10, 10}, 1.0, 0xFF00FF00);
    after = canvas.FillColor();
  });
  EXPECT_EQ(image.pixel(5, 5), qRgb(0, 255, 0));
  EXPECT_EQ(after, 0xFF0000FFu);
}

TEST(Canvas, LinesUseTheStrokeColourAndThickness) {
  const QImage thin = Render(40, 40, [](ui::Canvas& canvas) {
    canvas.SetStrokeColor(0xFFFF0000);
    canvas.DrawLine({0, 20}, {40, 20});
  });
  EXPECT_EQ(thin.pixel(10, 20), qRgb(255, 0, 0));
  // With no thickness set, a horizontal line covers exactly one row.
  EXPECT_EQ(Ink(thin).height(), 1);

  const QImage thick = Render(40, 40, [](ui::Canvas& canvas) {
    canvas.SetStrokeColor(0xFF0000FF);
    canvas.SetStrokeThickness(3);
    canvas.DrawLine({20, 0}, {20, 40});
  });
  EXPECT_EQ(thick.pixel(20, 10), qRgb(0, 0, 255));
  EXPECT_EQ(Ink(thick).width(), 3);
  EXPECT_EQ(Ink(thick).height(), 40);
}

TEST(Canvas, TextIsAlignedInItsRectangle) {
  // The rectangle matches the 200 by 60 image, so ink positions compare directly with its edges.
  const ui::RectF rect{0, 0, 200, 60};
  struct Case {
    ui::TextAlign horizontal;
    ui::TextAlign vertical;
  };
  const Case cases[] = {
      {ui::TextAlign::Leading, ui::TextAlign::Leading},
      {ui::TextAlign::Center, ui::TextAlign::Center},
      {ui::TextAlign::Trailing, ui::TextAlign::Trailing},
      {ui::TextAlign::Leading, ui::TextAlign::Center},
  };
  for (const Case& c : cases) {
    double width = 0;
    double height = 0;
    const QImage image = Render(200, 60, [&](ui::Canvas& canvas) {
      width = canvas.TextWidth("EURUSD");
      height = canvas.TextHeight("EURUSD");
      canvas.FillText(rect, "EURUSD", 1.0, c.horizontal, c.vertical);
    });
    const QRect ink = Ink(image);
    ASSERT_FALSE(ink.isNull());
    // A few pixels of slack allow for the glyphs' side bearings.
    const double slack = 4;
    switch (c.horizontal) {
      case ui::TextAlign::Leading:
        EXPECT_LE(ink.left(), slack);
        break;
      case ui::TextAlign::Center:
        EXPECT_NEAR((ink.left() + ink.right()) / 2.0, 100, slack);
        break;
      case ui::TextAlign::Trailing:
        EXPECT_GE(ink.right(), 200 - slack - 1);
        break;
    }
    switch (c.vertical) {
      case ui::TextAlign::Leading:
        EXPECT_LE(ink.top(), height / 2);
        break;
      case ui::TextAlign::Center:
        EXPECT_NEAR((ink.top() + ink.bottom()) / 2.0, 30, height / 3);
        break;
      case ui::TextAlign::Trailing:
        EXPECT_GE(ink.bottom(), 60 - height / 2);
        break;
    }
    EXPECT_LE(ink.width(), width + 1);
    EXPECT_LE(ink.height(), height + 1);
  }
}

TEST(Canvas, TextIsDrawnInTheFillColourOnOneLineWithoutClipping) {
  const std::string text = "one two three four five six";
  double lineHeight = 0;
  double textWidth = 0;
  const QImage image = Render(400, 100, [&](ui::Canvas& canvas) {
    canvas.SetFillColor(0xFFFF0000);
    lineHeight = canvas.TextHeight(text);
    textWidth = canvas.TextWidth(text);
    canvas.FillText({10, 40, 40, 40 + lineHeight}, text, 1.0, ui::TextAlign::Leading, ui::TextAlign::Leading);
  });
  const QRect ink = Ink(image);
  EXPECT_LE(ink.height(), lineHeight + 1);      // not wrapped onto a second line
  // The rectangle spans x from 10 to 40, which is 30 pixels. Ink reaching near 10 plus the full
  // text width shows the text was neither clipped nor wrapped.
  EXPECT_GT(ink.right(), 10 + textWidth - 10);  // runs past the 30-pixel rectangle
  bool red = false;
  for (int x = ink.left(); x <= ink.right() && !red; ++x) {
    for (int y = ink.top(); y <= ink.bottom() && !red; ++y) {
      const QRgb p = image.pixel(x, y);
      // The loose thresholds accept antialiased pixels near pure red.
      red = qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
    }
  }
  EXPECT_TRUE(red);
}

TEST(Canvas, ElidedTextFitsItsWidthAndPaintsInsideIt) {
  // A default-constructed Canvas only measures: it has no painter, and CanPaint is false.
  ui::Canvas measuring;
  const std::string text = "Volatility 100 (1s) Index";
  const double whole = measuring.TextWidth(text);
  // Text that fits exactly is returned unchanged, while empty text, a width of zero or less, and a
  // width too narrow for the ellipsis all give an empty string.
  EXPECT_EQ(measuring.ElidedText(text, whole), text);
  EXPECT_EQ(measuring.ElidedText("", 10), "");
  EXPECT_EQ(measuring.ElidedText(text, 0), "");
  EXPECT_EQ(measuring.ElidedText(text, -4), "");
  EXPECT_EQ(measuring.ElidedText(text, 1), "");  // not even the ellipsis fits

  const std::string cut = measuring.ElidedText(text, whole / 2);
  EXPECT_EQ(cut.substr(0, 5), "Volat");
  // The ellipsis U+2026 takes three bytes in UTF-8, hence substr(size - 3).
  EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");
  EXPECT_LE(measuring.TextWidth(cut), whole / 2);
  // Cut between characters, never inside one.
  const std::string accents = measuring.ElidedText("\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9",
                                                   measuring.TextWidth("\u00E9\u00E9\u00E9"));
  EXPECT_FALSE(QString::fromUtf8(accents.c_str()).contains(QChar::ReplacementCharacter));

  // Painted leading in a 60-pixel rectangle, the elided text stays inside it.
  const QImage image = Render(300, 40, [&](ui::Canvas& canvas) {
    // The rectangle runs from x=20 to x=80, so its 60 pixels match the width given to ElidedText.
    canvas.FillText({20, 5, 80, 35}, canvas.ElidedText(text, 60), 1.0, ui::TextAlign::Leading,
                    ui::TextAlign::Center);
  });
  const QRect ink = Ink(image);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GE(ink.left(), 20);
  EXPECT_LE(ink.right(), 80);
}

TEST(Canvas, TextOpacityLightensTheText) {
  auto darkest = [](double opacity) {
    const QImage image = Render(100, 30, [&](ui::Canvas& canvas) {
      // Size 20 makes the H large enough to have solid core pixels, whose grey level reflects the
      // opacity.
      canvas.SetFont({"", 20});
      canvas.FillText({0, 0, 100, 30}, "H", opacity, ui::TextAlign::Center, ui::TextAlign::Center);
    });
    int min = 255;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) min = std::min(min, qGray(image.pixel(x, y)));
    return min;
  };
  EXPECT_LT(darkest(1.0), 20);
  // Black at 0.6 over white gives 255*(1-0.6)=102, within 15.
  EXPECT_NEAR(darkest(0.6), 102, 15);
}

TEST(Canvas, FontsChangeMeasurements) {
  ui::Canvas canvas;
  EXPECT_FALSE(canvas.CanPaint());
  const double regularWidth = canvas.TextWidth("Balance:");
  const double regularHeight = canvas.TextHeight("Balance:");
  EXPECT_GT(regularWidth, 0);
  EXPECT_DOUBLE_EQ(canvas.TextWidth(""), 0);
  // Four Ws measure about four times one W, to within a pixel.
  EXPECT_NEAR(canvas.TextWidth("WWWW"), 4 * canvas.TextWidth("W"), 1);

  ui::Font big = canvas.CurrentFont();
  big.size *= 2;
  canvas.SetFont(big);
  EXPECT_NEAR(canvas.TextWidth("Balance:"), 2 * regularWidth, regularWidth * 0.15);
  EXPECT_NEAR(canvas.TextHeight("Balance:"), 2 * regularHeight, regularHeight * 0.2);

  canvas.SetFont({"DejaVu Sans", 12, true, false});
  const double bold = canvas.TextWidth("Balance:");
  canvas.SetFont({"DejaVu Sans", 12, false, false});
  EXPECT_GT(bold, canvas.TextWidth("Balance:"));
  canvas.SetFont({"DejaVu Sans Mono", 12});
  // In the monospace font, i and W have the same advance, so the two widths are exactly equal.
  EXPECT_DOUBLE_EQ(canvas.TextWidth("iiii"), canvas.TextWidth("WWWW"));
  // The font read back equals the two-field font that was set, so SetFont keeps what it is given.
  EXPECT_EQ(canvas.CurrentFont(), (ui::Font{"DejaVu Sans Mono", 12}));
}

TEST(Canvas, MeasuringAndPaintingCanvasesAgree) {
  const ui::Font font{"DejaVu Sans", 16, false, true};
  ui::Canvas measuring;
  measuring.SetFont(font);
  double painted = 0;
  Render(10, 10, [&](ui::Canvas& canvas) {
    canvas.SetFont(font);
    painted = canvas.TextWidth("1.23456");
  });
  // The two widths must be exactly equal, whether measured with or without a painter.
  EXPECT_DOUBLE_EQ(measuring.TextWidth("1.23456"), painted);
  EXPECT_FALSE(measuring.CanPaint());
  // No expectation follows; the call only has to do nothing on a canvas without a painter.
  measuring.FillRect({0, 0, 5, 5}, 1.0);  // a measuring canvas ignores drawing
}

TEST(Canvas, PainterStateIsRestored) {
  QImage image(10, 10, QImage::Format_ARGB32);
  QPainter painter(&image);
  // The opacity is set before the Canvas exists. After the Canvas fills at 1.0 and is destroyed,
  // the painter must be back at 0.3.
  painter.setOpacity(0.3);
  {
    ui::Canvas canvas(painter);
    canvas.FillRect({0, 0, 5, 5}, 1.0);
  }
  EXPECT_DOUBLE_EQ(painter.opacity(), 0.3);
}

}  // namespace
