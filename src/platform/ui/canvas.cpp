// Canvas over QPainter: axis-aligned lines and fills stay crisp, slanted lines are smoothed.
#include "ui/canvas.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <QString>
#include <algorithm>
#include <cmath>

namespace ui {
namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRectF ToQRect(const RectF& r) {
  // normalized swaps edges given in reverse, so a rectangle whose right lies left of its left
  // still draws with a positive size.
  return QRectF(r.left, r.top, r.Width(), r.Height()).normalized();
}

QFont ToQFont(const Font& font) {
  QFont q = QGuiApplication::font();
  if (!font.family.empty()) q.setFamilies({QString::fromStdString(font.family)});
  // The pixel size is rounded and kept at least 1: 12.4 gives 12, and 0.3 gives 1.
  q.setPixelSize(std::max(1, static_cast<int>(std::lround(font.size))));
  q.setBold(font.bold);
  q.setItalic(font.italic);
  return q;
}

// Leading is the left or top edge and Trailing the right or bottom one, mapped separately for the
// two directions.
Qt::Alignment Horizontal(TextAlign a) {
  switch (a) {
    case TextAlign::Leading:
      return Qt::AlignLeft;
    case TextAlign::Center:
      return Qt::AlignHCenter;
    case TextAlign::Trailing:
      return Qt::AlignRight;
  }
  // Reached only for a value outside the enum.
  return Qt::AlignLeft;
}

Qt::Alignment Vertical(TextAlign a) {
  switch (a) {
    case TextAlign::Leading:
      return Qt::AlignTop;
    case TextAlign::Center:
      return Qt::AlignVCenter;
    case TextAlign::Trailing:
      return Qt::AlignBottom;
  }
  return Qt::AlignTop;
}

void FillEllipseOn(QPainter* p, const RectF& rect, double opacity, Argb color, bool smooth) {
  if (!p) return;
  p->setOpacity(opacity);
  p->setRenderHint(QPainter::Antialiasing, smooth);
  p->setPen(Qt::NoPen);
  p->setBrush(QColor::fromRgba(color));
  p->drawEllipse(ToQRect(rect));
  // Smoothing is switched off again after each smoothed shape, so the crisp default set by the
  // constructor holds for the next call.
  p->setRenderHint(QPainter::Antialiasing, false);
}

}  // namespace

struct Canvas::State {
  QPainter* painter = nullptr;
  Argb fill = 0xFF000000;
  Argb stroke = 0xFF000000;
  double thickness = 1.0;
  Font font;
  // The Qt font is kept beside font, so measuring and painting never rebuild it; SetFont refreshes
  // both together.
  QFont qfont = ToQFont(Font{});

  QPen Pen() const {
    QPen pen(QColor::fromRgba(stroke));
    pen.setWidthF(thickness);
    // Flat caps end a line exactly at its end points; the default square cap would stretch it by
    // half the thickness at each end.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
  }
};

Canvas::Canvas() : state_(std::make_unique<State>()) {}

Canvas::Canvas(QPainter& painter) : state_(std::make_unique<State>()) {
  state_->painter = &painter;
  // save pairs with the restore in the destructor, so opacity, pen, brush and hints changed by
  // drawing calls do not leak into the rest of the paint event.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
}

Canvas::~Canvas() {
  if (state_->painter) state_->painter->restore();
}

bool Canvas::CanPaint() const {
  return state_->painter != nullptr;
}

void Canvas::SetFillColor(Argb color) {
  state_->fill = color;
}
Argb Canvas::FillColor() const {
  return state_->fill;
}
void Canvas::SetStrokeColor(Argb color) {
  state_->stroke = color;
}
Argb Canvas::StrokeColor() const {
  return state_->stroke;
}
void Canvas::SetStrokeThickness(double thickness) {
  state_->thickness = thickness;
}
double Canvas::StrokeThickness() const {
  return state_->thickness;
}

void Canvas::SetFont(const Font& font) {
  state_->font = font;
  state_->qfont = ToQFont(font);
}

const Font& Canvas::CurrentFont() const {
  return state_->font;
}

void Canvas::FillRect(const RectF& rect, double opacity) {
  FillRect(rect, opacity, state_->fill);
}

void Canvas::FillRect(const RectF& rect, double opacity, Argb color) {
  QPainter* p = state_->painter;
  if (!p) return;
  p->setOpacity(opacity);
  // fillRect uses neither the pen nor the brush, so opacity is the only painter state it needs.
  p->fillRect(ToQRect(rect), QColor::fromRgba(color));
}

void Canvas::FillEllipse(const RectF& rect, double opacity) {
  FillEllipseOn(state_->painter, rect, opacity, state_->fill, true);
}

void Canvas::FillEllipseAliased(const RectF& rect, double opacity) {
  FillEllipseOn(state_->painter, rect, opacity, state_->fill, false);
}

void Canvas::DrawLine(PointF from, PointF to, double opacity) {
  QPainter* p = state_->painter;
  if (!p) return;
  // Only a line that changes both x and y is smoothed: (0,5)-(10,5) stays crisp, while
  // (0,0)-(10,5) is smoothed.
  const bool slanted = from.x != to.x && from.y != to.y;
  p->setOpacity(opacity);
  p->setRenderHint(QPainter::Antialiasing, slanted);
  p->setPen(state_->Pen());
  p->drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
  p->setRenderHint(QPainter::Antialiasing, false);
}

void Canvas::DrawRect(const RectF& rect, double opacity) {
  QPainter* p = state_->painter;
  if (!p) return;
  p->setOpacity(opacity);
  p->setPen(state_->Pen());
  p->setBrush(Qt::NoBrush);
  // Antialiasing is already off here, since every call that turns it on turns it off again.
  p->drawRect(ToQRect(rect));
}

void Canvas::DrawEllipse(const RectF& rect, double opacity) {
  QPainter* p = state_->painter;
  if (!p) return;
  p->setOpacity(opacity);
  p->setRenderHint(QPainter::Antialiasing, true);
  p->setPen(state_->Pen());
  p->setBrush(Qt::NoBrush);
  p->drawEllipse(ToQRect(rect));
  p->setRenderHint(QPainter::Antialiasing, false);
}

void Canvas::FillText(const RectF& rect, std::string_view text, double opacity, TextAlign horizontal,
                      TextAlign vertical) {
  QPainter* p = state_->painter;
  if (!p) return;
  p->setOpacity(opacity);
  p->setFont(state_->qfont);
  // QPainter draws text with the pen, so the fill colour goes into the pen.
  p->setPen(QColor::fromRgba(state_->fill));
  const int flags =
      static_cast<int>(Horizontal(horizontal) | Vertical(vertical)) | Qt::TextSingleLine | Qt::TextDontClip;
  p->drawText(ToQRect(rect), flags, ToQString(text));
}

double Canvas::TextWidth(std::string_view text) const {
  return QFontMetricsF(state_->qfont).horizontalAdvance(ToQString(text));
}

std::string Canvas::ElidedText(std::string_view text, double width) const {
  if (width <= 0) return {};
  const QFontMetricsF metrics(state_->qfont);
  const QString whole = ToQString(text);
  // A text that fits is returned as given, without a round trip through QString.
  if (metrics.horizontalAdvance(whole) <= width) return std::string(text);
  const QString elided = metrics.elidedText(whole, Qt::ElideRight, width);
  // elidedText may still return something wider than width, such as the ellipsis alone in a very
  // narrow width, so the result is measured again and dropped when too wide.
  return metrics.horizontalAdvance(elided) <= width ? elided.toStdString() : std::string();
}

double Canvas::TextHeight(std::string_view) const {
  // The line height depends on the font only; the text is not used.
  return QFontMetricsF(state_->qfont).height();
}

}  // namespace ui
