// Stamps the end of every paint of a widget and of the widgets inside it (within its window).
#pragma once

#include <QObject>
#include <chrono>
#include <functional>

class QWidget;

namespace bench {

// An application-wide event filter that delivers the Paint events of root and of its descendants
// itself, so that it sees the moment each paint returned, and hands its begin and end on. Paints of
// other widgets pass untouched.
class PaintEndProbe : public QObject {
 public:
  using Handler = std::function<void(QWidget* painted, std::chrono::steady_clock::time_point begin,
                                     std::chrono::steady_clock::time_point end)>;

  // starting, when given, is called just before each of those paints is delivered.
  PaintEndProbe(QWidget* root, Handler handler, std::function<void(QWidget* painted)> starting = {});
  ~PaintEndProbe() override;
  PaintEndProbe(const PaintEndProbe&) = delete;
  PaintEndProbe& operator=(const PaintEndProbe&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* root_;
  Handler handler_;
  std::function<void(QWidget*)> starting_;
};

// The child side of the start-up figure. The parent passes "--started-at=<steady-clock ns>",
// stamped just before the exec; 0 when the argument is missing.
int64_t StartedAtArgument(int argc, char** argv);

// Prints "stage-ns <name> <ns since startedAt>" for a step of the child's start.
void ReportStage(const char* name, int64_t startedAt);

// Watches window's first frame (its own paint and those of the widgets inside it that follow in
// the same pass) and, once the event loop is back from that pass (before anything the program
// queued during it), prints "first-paint-cpu-ns <the UI thread's
// processor time>" and "first-paint-ns <ns since startedAt>" and ends the process at once.
void ReportFirstFrame(QWidget* window, int64_t startedAt);

}  // namespace bench
