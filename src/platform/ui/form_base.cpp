// Borderless form base: header strip, close glyph with its hover colours, modal showing.
#include "ui/form_base.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEnterEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>
#include <utility>

namespace ui {
namespace {

constexpr Argb kGlyphBlack = 0xFF000000;
constexpr Argb kGlyphWhite = 0xFFFFFFFF;
constexpr Argb kCloseHoverBackground = 0xFFE81123;
constexpr int kCaptionSize = 13;
constexpr int kIconSize = 20;

// The drag state: the window moved, the offset and whether the pointer filter is installed.
struct DragState {
  QPointer<QWidget> target;
  PointF offset;
  bool dragging = false;
  QObject* filter = nullptr;
  double scaleForTesting = 0;
};

DragState& Drag() {
  static DragState state;
  return state;
}

// Follows the pointer for the running drag; never swallows an event.
class DragFilter : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    using Message = GlobalDragHelper::MouseMessage;
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    Message message = Message::Other;
    if (event->type() == QEvent::MouseMove) {
      message = Message::Move;
    } else if (mouse->button() == Qt::LeftButton) {
      message = Message::LeftUp;
    } else if (mouse->button() == Qt::RightButton) {
      message = Message::RightUp;
    }
    // Qt gives the cursor in device-independent pixels; the drag works in physical ones.
    const double ratio = GlobalDragHelper::GetScreenScale();
    const QPointF at = mouse->globalPosition();
    GlobalDragHelper::MouseProc(message, {at.x() * ratio, at.y() * ratio});
    return false;
  }
};

// Keeps one window over the program's other windows while it is shown (FormBase::ShowOnTop).
class OnTopKeeper : public QObject {
 public:
  explicit OnTopKeeper(QWidget* kept) : QObject(kept), kept_(kept) {
    kept->setProperty(kOnTopProperty, true);
    QCoreApplication::instance()->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &OnTopKeeper::FocusMoved);
  }
  ~OnTopKeeper() override {
    if (kept_) kept_->setProperty(kOnTopProperty, QVariant());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress && watched->isWindowType()) {
      pressed_ = static_cast<QWindow*>(watched);
    } else if ((type == QEvent::Show || type == QEvent::ZOrderChange) && watched->isWidgetType() &&
               IsOtherWindow(static_cast<QWidget*>(watched))) {
      Restack(false);
    }
    return false;
  }

 private:
  static constexpr const char* kOnTopProperty = "sarvelionKeptOnTop";

  // A window of the program the kept one stays over: not a menu or tooltip, nor another window
  // kept on top (two would raise each other in turn).
  bool IsOtherWindow(const QWidget* widget) const {
    if (!widget || !widget->isWindow() || widget == kept_ || widget->property(kOnTopProperty).toBool())
      return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
  }

  // Another window took the focus: the kept one goes over it again, and takes the focus back
  // unless the trader's click in that window gave it.
  void FocusMoved(QWindow* focus) {
    if (!focus) return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->windowHandle() != focus) continue;
      if (IsOtherWindow(widget)) Restack(focus != pressed_);
      return;
    }
  }

  // From the event loop, once the window shown or raised meanwhile is on the screen: its own map
  // or raise goes first, so that the kept window ends over it.
  void Restack(bool takeFocus) {
    take_focus_ = take_focus_ || takeFocus;
    if (queued_) return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
      queued_ = false;
      const bool focus = std::exchange(take_focus_, false);
      if (!kept_ || !kept_->isVisible()) return;
      kept_->raise();
      if (focus) kept_->activateWindow();
    });
  }

  QPointer<QWidget> kept_;
  // The window the last mouse press went to.
  QPointer<QWindow> pressed_;
  bool queued_ = false;
  bool take_focus_ = false;
};

}  // namespace

void GlobalDragHelper::StartDrag(QWidget* form, PointF offset) {
  DragState& d = Drag();
  if (!form || d.filter) return;
  d.target = form;
  d.offset = offset;
  d.dragging = true;
  d.filter = new DragFilter;
  QCoreApplication::instance()->installEventFilter(d.filter);
}

void GlobalDragHelper::MouseProc(MouseMessage message, PointF cursor) {
  DragState& d = Drag();
  if (!d.dragging || !d.target) return;
  if (message == MouseMessage::Move) {
    const double scale = GetScreenScale();
    const int x = static_cast<int>(std::trunc(cursor.x / scale + d.offset.x));
    const int y = static_cast<int>(std::trunc(cursor.y / scale + d.offset.y));
    d.target->move(x, y);
  } else if (message == MouseMessage::LeftUp || message == MouseMessage::RightUp) {
    StopDrag();
  }
}

void GlobalDragHelper::StopDrag() {
  DragState& d = Drag();
  if (!d.filter) return;
  // The filter may be running this very event: it goes once the event is handled.
  QCoreApplication::instance()->removeEventFilter(d.filter);
  d.filter->deleteLater();
  d.filter = nullptr;
  d.dragging = false;
  d.target = nullptr;
}

double GlobalDragHelper::GetScreenScale() {
  if (Drag().scaleForTesting > 0) return Drag().scaleForTesting;
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->devicePixelRatio() : 1.0;
}

bool GlobalDragHelper::Dragging() {
  return Drag().dragging;
}

void GlobalDragHelper::SetScreenScaleForTesting(double scale) {
  Drag().scaleForTesting = scale;
}

GlyphButton::GlyphButton(Glyph glyph, QWidget* parent) : QAbstractButton(parent), glyph_(glyph) {
  setFixedSize(40, 35);
  setMouseTracking(true);
  setFocusPolicy(Qt::NoFocus);
}

void GlyphButton::SetGlyph(Glyph glyph) {
  glyph_ = glyph;
  update();
}

void GlyphButton::SetGlyphColors(Argb normal, Argb hovered) {
  normal_color_ = normal;
  hovered_color_ = hovered;
  update();
}

void GlyphButton::SetHoverBackground(Argb color) {
  hover_background_ = color;
  update();
}

void GlyphButton::SetHovered(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  update();
}

void GlyphButton::enterEvent(QEnterEvent*) {
  SetHovered(true);
}
void GlyphButton::leaveEvent(QEvent*) {
  SetHovered(false);
}

void GlyphButton::mouseMoveEvent(QMouseEvent* event) {
  SetHovered(rect().contains(event->position().toPoint()));
  QAbstractButton::mouseMoveEvent(event);
}

void GlyphButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  if (hovered_ && hover_background_ != 0) p.fillRect(rect(), QColor::fromRgba(hover_background_));
  QPen pen(QColor::fromRgba(GlyphColor()));
  pen.setWidth(1);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // The glyphs are about 10 pixels, the size of the icon font's glyphs at size 10.
  const int cx = width() / 2;
  const int cy = height() / 2;
  switch (glyph_) {
    case Glyph::Close:
      p.drawLine(cx - 5, cy - 5, cx + 5, cy + 5);
      p.drawLine(cx + 5, cy - 5, cx - 5, cy + 5);
      break;
    case Glyph::Minimize:
      p.drawLine(cx - 5, cy, cx + 5, cy);
      break;
    case Glyph::Maximize:
      p.drawRect(cx - 5, cy - 5, 10, 10);
      break;
    case Glyph::Restore:
      p.drawRect(cx - 5, cy - 3, 8, 8);
      p.drawLine(cx - 3, cy - 5, cx + 5, cy - 5);
      p.drawLine(cx + 5, cy - 5, cx + 5, cy + 3);
      break;
  }
}

namespace {

// A teal tile with a white S, drawn as two strokes rather than set in type: no font is needed, so
// the icon costs the first frame no font engine.
QImage DrawApplicationIcon() {
  QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 128, 128));
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
  // The upper bowl turns left from its right end, the lower one right, meeting at the middle.
  const QRectF upper(10.5, 7, 11, 9);
  const QRectF lower(10.5, 16, 11, 9);
  QPainterPath letter;
  letter.arcMoveTo(upper, 20);
  letter.arcTo(upper, 20, 250);
  letter.arcTo(lower, 90, -250);
  p.setPen(QPen(Qt::white, 3.4, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(letter);
  return image;
}

}  // namespace

const QImage& ApplicationIconImage() {
  static const QImage image = DrawApplicationIcon();
  return image;
}

QIcon ApplicationIcon() {
  const QIcon set = QGuiApplication::windowIcon();
  if (!set.isNull()) return set;
  return QIcon(QPixmap::fromImage(ApplicationIconImage()));
}

FormBase::FormBase(const std::string& caption, int width, int height, QWidget* owner, CloseGlyph closeGlyph)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint) {
  const QIcon icon = ApplicationIcon();
  setWindowIcon(icon);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  header_ = new QWidget(this);
  header_->setObjectName(QStringLiteral("HeaderPanel"));
  header_->setFixedHeight(kHeaderHeight);
  header_->installEventFilter(this);
  header_layout_ = new QHBoxLayout(header_);
  header_layout_->setContentsMargins(8, 0, 0, 0);
  header_layout_->setSpacing(8);

  icon_ = new QLabel(header_);
  icon_->setObjectName(QStringLiteral("IconImage"));
  icon_->setPixmap(icon.pixmap(kIconSize, kIconSize));
  icon_->setFixedSize(kIconSize, kIconSize);
  header_layout_->addWidget(icon_);

  caption_ = new QLabel(header_);
  caption_->setObjectName(QStringLiteral("CaptionLabel"));
  QFont captionFont = caption_->font();
  captionFont.setPixelSize(kCaptionSize);
  caption_->setFont(captionFont);
  header_layout_->addWidget(caption_);
  header_layout_->addStretch(1);

  if (closeGlyph == CloseGlyph::Shown) {
    close_ = new GlyphButton(GlyphButton::Glyph::Close, header_);
    close_->setObjectName(QStringLiteral("CloseButton"));
    close_->SetGlyphColors(kGlyphBlack, kGlyphWhite);
    close_->SetHoverBackground(kCloseHoverBackground);
    header_layout_->addWidget(close_);
    QObject::connect(close_, &QAbstractButton::clicked, this, [this] { close(); });
  }
  outer->addWidget(header_);

  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("Client"));
  outer->addWidget(client_, 1);

  SetCaption(caption);
  resize(width, height);
}

FormBase::~FormBase() {
  if (modal_loop_) modal_loop_->quit();
}

void FormBase::SetCaption(const std::string& caption) {
  const QString text = QString::fromStdString(caption);
  caption_->setText(text);
  setWindowTitle(text);
}

std::string FormBase::Caption() const {
  return caption_->text().toStdString();
}

void FormBase::ShowModal() {
  ShowWithModality(Qt::ApplicationModal);
}

void FormBase::ShowOnTop(const QWidget* over) {
  PlaceOver(over);
  setWindowModality(Qt::NonModal);
  // Joined before the first show too: a modal window up now blocks the window as it shows.
  if (!windowHandle()) create();
  windowHandle()->installEventFilter(this);
  if (!on_top_) on_top_ = new OnTopKeeper(this);
  show();
  raise();
  activateWindow();
}

void FormBase::PlaceOver(const QWidget* over) {
  if (testAttribute(Qt::WA_Moved)) return;
  const QScreen* shown = QGuiApplication::primaryScreen();
  const QRect area = over ? over->geometry() : (shown ? shown->availableGeometry() : QRect());
  if (area.isValid()) move(area.center() - rect().center());
}

void FormBase::ShowWithModality(Qt::WindowModality modality) {
  // A dialog not placed by its caller opens over the middle of its owner, or of the screen.
  PlaceOver(parentWidget() ? parentWidget()->window() : nullptr);
  setWindowModality(modality);
  show();
  raise();
  activateWindow();
  QEventLoop loop;
  modal_loop_ = &loop;
  QPointer<FormBase> self(this);
  loop.exec(QEventLoop::DialogExec);
  if (self) {
    modal_loop_ = nullptr;
    setWindowModality(Qt::NonModal);
  }
}

void FormBase::SetClosedHandler(std::function<void()> handler) {
  closed_handler_ = std::move(handler);
}

void FormBase::SetEscapeAction(std::function<void()> action) {
  escape_action_ = std::move(action);
}

void FormBase::keyPressEvent(QKeyEvent* event) {
  if (escape_action_ && event->matches(QKeySequence::Cancel)) {
    event->accept();
    escape_action_();
    return;
  }
  QWidget::keyPressEvent(event);
}

void FormBase::HeaderMouseDown(QMouseEvent& event) {
  StartHeaderDrag(event);
}

void FormBase::StartHeaderDrag(const QMouseEvent& event) {
  if (event.button() != Qt::LeftButton) return;
  const QPointF p = header_->mapToGlobal(event.position());
  GlobalDragHelper::StartDrag(this, {x() - p.x(), y() - p.y()});
}

void FormBase::AfterFirstFrame(std::function<void()> step) {
  if (!step) return;
  if (!first_frame_done_) {
    first_frame_steps_.push_back(std::move(step));
    return;
  }
  QTimer::singleShot(0, this, std::move(step));
}

void FormBase::FirstFrameDone() {
  if (first_frame_done_) return;
  first_frame_done_ = true;
  QPointer<FormBase> self(this);
  // A step may close or release the window: the steps after it are then dropped.
  while (self && !first_frame_steps_.empty()) {
    std::function<void()> step = std::move(first_frame_steps_.front());
    first_frame_steps_.pop_front();
    step();
  }
}

void FormBase::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (first_frame_waited_ || event->spontaneous()) return;
  first_frame_waited_ = true;
  // The wait starts with the event loop's first turn after the show, which delivers the window's
  // first exposure: a show (or a start) that took longer than the wait does not use it up.
  QTimer::singleShot(0, this, [this] { WaitForFirstFrame(kExposedFrameWaits); });
}

void FormBase::WaitForFirstFrame(int exposedWaitsLeft) {
  QTimer::singleShot(kFirstFrameWaitMs, this, [this, exposedWaitsLeft] {
    if (first_paint_seen_ || first_frame_done_) return;
    // A window on the screen draws its frame, however busy the machine; only one that shows
    // nothing (minimised, say) is taken to have drawn it.
    if (exposedWaitsLeft > 0 && windowHandle() && windowHandle()->isExposed()) {
      WaitForFirstFrame(exposedWaitsLeft - 1);
      return;
    }
    FirstFrameDone();
  });
}

bool FormBase::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::Paint && !first_paint_seen_) {
    first_paint_seen_ = true;
    // After the whole frame: the widgets inside the window paint in the same pass.
    QTimer::singleShot(0, this, [this] { FirstFrameDone(); });
  }
  return handled;
}

void FormBase::JoinBlockingWindow() {
  QWindow* own = windowHandle();
  QWindow* modal = QGuiApplication::modalWindow();
  if (!own || !modal || modal == own) return;
  // A modal window never blocks its own child windows; a new transient parent is checked at once.
  own->setTransientParent(modal);
}

void FormBase::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!event->isAccepted()) return;
  first_frame_steps_.clear();
  delete on_top_;
  on_top_ = nullptr;
  if (modal_loop_) modal_loop_->quit();
  if (closed_handler_) closed_handler_();
}

bool FormBase::eventFilter(QObject* watched, QEvent* event) {
  if (on_top_ && watched == windowHandle() && event->type() == QEvent::WindowBlocked) {
    // At once, so that no input comes between: the new transient parent is checked right away.
    JoinBlockingWindow();
  }
  if (watched == header_ && event->type() == QEvent::MouseButtonPress) {
    HeaderMouseDown(*static_cast<QMouseEvent*>(event));
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ui
