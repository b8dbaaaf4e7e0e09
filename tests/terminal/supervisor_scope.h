// A supervisor of the test's own in place of the process-wide one: whatever the test's window
// starts (a login or an account query resumes the supervisor) ends with the test, and no round of
// it stamps the broker's message time or calls into a later test's window.
#pragma once

#include "terminal/supervisor.h"

namespace testsupport {

class SupervisorScope {
 public:
  SupervisorScope() : previous_(timer) { timer = &supervisor_; }
  ~SupervisorScope() { End(); }
  SupervisorScope(const SupervisorScope&) = delete;
  SupervisorScope& operator=(const SupervisorScope&) = delete;

  // Stops the test's supervisor (serving the UI thread while its round ends) and puts the
  // process-wide one back; before the window goes, whose controls a round may still use.
  void End() {
    supervisor_.Stop();
    if (timer == &supervisor_) timer = previous_;
  }

 private:
  TimerClass supervisor_{true};
  TimerClass* previous_;
};

}  // namespace testsupport
