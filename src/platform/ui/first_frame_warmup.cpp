// The process-wide set-up of the first frame's text and drawing, done on a thread of its own.
#include "ui/first_frame_warmup.h"

#include <fontconfig/fontconfig.h>

#include <QColor>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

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

// The warm-up of the process, while there is one; made, read and let go on the UI thread.
FirstFrameWarmup* g_running = nullptr;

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
        // The font list first: the main window's first text needs it soonest.
        (void)QFontDatabase::families();
        StartDrawingThreads();
      }) {
  g_running = this;
}

FirstFrameWarmup::~FirstFrameWarmup() {
  if (g_running == this) g_running = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (next_ == Next::Wait) next_ = Next::Stop;
  }
  changed_.notify_all();
  thread_.join();
}

void FirstFrameWarmup::ApplicationMade() {
  {
    std::lock_guard lock(mutex_);
    next_ = Next::Go;
  }
  changed_.notify_all();
}

void FirstFrameWarmup::WaitForFontConfiguration() {
  if (!g_running) return;
  std::unique_lock lock(g_running->mutex_);
  g_running->changed_.wait(lock, [] { return g_running->configured_; });
}

}  // namespace ui
