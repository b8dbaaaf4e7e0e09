// The hook of the order road's crash points.
#include "core/crash_points.h"

#include <mutex>
#include <utility>

namespace crashpoints {
namespace {

std::mutex& HookUse() {
  static std::mutex use;
  return use;
}
std::function<void(Point)>& HookSlot() {
  static std::function<void(Point)> hook;
  return hook;
}

}  // namespace

void Reached(Point point) {
  std::function<void(Point)> hook;
  {
    std::lock_guard use(HookUse());
    // The hook is copied under the lock and called outside it, so a hook may itself call
    // SetHookForTests without deadlocking.
    hook = HookSlot();
  }
  if (hook) hook(point);
}

void SetHookForTests(std::function<void(Point)> hook) {
  std::lock_guard use(HookUse());
  HookSlot() = std::move(hook);
}

}  // namespace crashpoints
