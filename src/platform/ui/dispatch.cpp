// Hand-over queue to the UI thread. Synchronous hand-overs sit in their own queue so that the
// UI thread can run them (and only them) while it waits on an Event.
#include "ui/dispatch.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "concurrency/event.h"

namespace ui {
namespace {

struct Handover {
  std::function<void()> fn;
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  std::exception_ptr error;
};

class SyncQueue : public concurrency::WaitHook {
 public:
  void Post(std::shared_ptr<Handover> h) {
    {
      std::lock_guard lock(mutex_);
      pending_.push_back(std::move(h));
    }
    concurrency::WakeHookedWaiters();
  }

  bool RunPending() override {
    bool ran = false;
    for (;;) {
      std::shared_ptr<Handover> h;
      {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return ran;
        h = std::move(pending_.front());
        pending_.pop_front();
      }
      ran = true;
      try {
        h->fn();
      } catch (...) {
        h->error = std::current_exception();
      }
      {
        std::lock_guard lock(h->mutex);
        h->done = true;
      }
      h->done_changed.notify_all();
    }
  }

  bool HasPending() override {
    std::lock_guard lock(mutex_);
    return !pending_.empty();
  }

 private:
  std::mutex mutex_;
  std::deque<std::shared_ptr<Handover>> pending_;
};

SyncQueue& Sync() {
  static SyncQueue* queue = new SyncQueue;  // used by threads that may outlive main()
  return *queue;
}

// Wakes the UI thread's event loop through an eventfd watched by a socket notifier, so that a
// hand-over touches no Qt state on the posting thread: every queue here is guarded by our own
// mutexes, which the thread sanitizer can see.
class Waker {
 public:
  Waker() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, [this] { Drain(); });
  }

  void PostQueued(std::function<void()> fn) {
    {
      std::lock_guard lock(mutex_);
      queued_.push_back(std::move(fn));
    }
    Wake();
  }

  void Wake() {
    const uint64_t one = 1;
    ssize_t n = write(fd_, &one, sizeof one);
    (void)n;  // the counter saturating still leaves the fd readable
  }

 private:
  void Drain() {
    uint64_t count = 0;
    ssize_t n = read(fd_, &count, sizeof count);
    (void)n;
    Sync().RunPending();
    // One at a time: a queued procedure may run a nested event loop that drains again.
    for (;;) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex_);
        if (queued_.empty()) return;
        fn = std::move(queued_.front());
        queued_.pop_front();
      }
      fn();
    }
  }

  int fd_;
  QSocketNotifier* notifier_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queued_;
};

std::atomic<Waker*> g_waker{nullptr};

std::atomic<QThread*> g_uiThread{nullptr};

QThread* UiThread() {
  if (QThread* t = g_uiThread.load()) return t;
  if (QCoreApplication* app = QCoreApplication::instance()) return app->thread();
  return nullptr;
}

}  // namespace

void InstallUiThread() {
  g_uiThread = QThread::currentThread();
  concurrency::SetThreadWaitHook(&Sync());
  if (!g_waker.load()) g_waker = new Waker;  // lives as long as the process
}

bool HasUiThread() {
  return QCoreApplication::instance() != nullptr;
}

bool IsUiThread() {
  return QThread::currentThread() == UiThread();
}

bool ProcessSynchronous() {
  return Sync().RunPending();
}

bool SynchronousPending() {
  return Sync().HasPending();
}

void Synchronize(std::function<void()> fn) {
  if (IsUiThread()) {
    fn();
    return;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) throw std::logic_error("Synchronize called before the application object exists");
  auto h = std::make_shared<Handover>();
  h->fn = std::move(fn);
  Sync().Post(h);
  if (Waker* waker = g_waker.load()) {
    waker->Wake();
  } else {
    QMetaObject::invokeMethod(
        app, [] { Sync().RunPending(); }, Qt::QueuedConnection);
  }
  std::unique_lock lock(h->mutex);
  h->done_changed.wait(lock, [&] { return h->done; });
  if (h->error) std::rethrow_exception(h->error);
}

void Queue(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) throw std::logic_error("Queue called before the application object exists");
  if (Waker* waker = g_waker.load()) {
    waker->PostQueued(std::move(fn));
    return;
  }
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

}  // namespace ui
