// The process-wide set-up of the first frame's text and drawing, done on a thread of its own.
#include "ui/first_frame_warmup.h"

#include <fontconfig/fontconfig.h>

#include <QColor>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include "ui/form_base.h"

namespace ui {
namespace {

// A translucent line as long as a window is wide: the raster engine hands such spans to its
// drawing threads, which it makes at their first use.
void StartDrawingThreads() {
  QImage strip(1024, 2, QImage::Format_ARGB32_Premultiplied);
  strip.fill(Qt::white);
  QPainter painter(&strip);
  painter.setPen(QColor(0, 0, 0, 15));
  painter.drawLine(0, 1, strip.width() - 1, 1);
}

}  // namespace

FirstFrameWarmup::FirstFrameWarmup()
    : thread_([this] {
        FcInit();
        std::unique_lock lock(mutex_);
        configured_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return next_ != Next::Wait; });
        if (next_ == Next::Stop) return;
        lock.unlock();
        StartDrawingThreads();
        (void)QFontDatabase::families();
        (void)ApplicationIconImage();
      }) {}

FirstFrameWarmup::~FirstFrameWarmup() {
  {
    std::lock_guard lock(mutex_);
    if (next_ == Next::Wait) next_ = Next::Stop;
  }
  changed_.notify_all();
  thread_.join();
}

void FirstFrameWarmup::ApplicationMade() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return configured_; });
  next_ = Next::Go;
  changed_.notify_all();
}

}  // namespace ui
