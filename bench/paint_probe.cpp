// Paint-end stamps through an application event filter, and the start-up child's report.
#include "paint_probe.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace bench {

PaintEndProbe::PaintEndProbe(QWidget* root, Handler handler, std::function<void(QWidget*)> starting)
    : root_(root), handler_(std::move(handler)), starting_(std::move(starting)) {
  QCoreApplication::instance()->installEventFilter(this);
}

PaintEndProbe::~PaintEndProbe() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool PaintEndProbe::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget != root_ && !root_->isAncestorOf(widget)) return false;
  // The paint runs here, with the painter the repaint pass has set up for the widget; returning
  // true keeps it from running a second time.
  if (starting_) starting_(widget);
  const auto begin = std::chrono::steady_clock::now();
  static_cast<QObject*>(widget)->event(event);
  handler_(widget, begin, std::chrono::steady_clock::now());
  return true;
}

int64_t StartedAtArgument(int argc, char** argv) {
  static constexpr char kPrefix[] = "--started-at=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], kPrefix, sizeof kPrefix - 1) == 0)
      return std::stoll(argv[i] + sizeof kPrefix - 1);
  return 0;
}

namespace {

int64_t Since(std::chrono::steady_clock::time_point at, int64_t startedAt) {
  return at.time_since_epoch().count() - startedAt;
}

}  // namespace

void ReportStage(const char* name, int64_t startedAt) {
  std::printf("stage-ns %s %lld\n", name,
              static_cast<long long>(Since(std::chrono::steady_clock::now(), startedAt)));
}

void ReportFirstFrame(QWidget* window, int64_t startedAt) {
  struct Frame {
    std::chrono::steady_clock::time_point end{};
    bool queued = false;
    bool reported = false;
  };
  auto* frame = new Frame;
  // The report is queued as the first paint starts, ahead of whatever the program queues from
  // its paints (a first-show step, say): it comes once the loop is back from the whole pass, and
  // the frame's end is the last paint of that pass. Lives until the process ends below.
  auto report = [frame, startedAt] {
    frame->reported = true;
    // The UI thread's own processor time up to here (the loading of the libraries included):
    // the start's critical path without the waits for a processor that a busy machine adds.
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    std::printf("first-paint-cpu-ns %lld\n", static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
    std::printf("first-paint-ns %lld\n", static_cast<long long>(Since(frame->end, startedAt)));
    std::fflush(stdout);
    _exit(0);
  };
  new PaintEndProbe(
      window,
      [frame](QWidget*, std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point end) {
        if (!frame->reported) frame->end = end;
      },
      [frame, report](QWidget*) {
        if (frame->queued) return;
        frame->queued = true;
        QTimer::singleShot(0, report);
      });
}

}  // namespace bench
