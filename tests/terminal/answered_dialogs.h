// Message boxes and modal windows in the terminal tests: answered at once and remembered, so
// that no test waits on a window nobody closes.
#pragma once

#include <string>
#include <vector>

namespace ui {
class FormBase;
}

namespace testsupport {

struct AnsweredDialogs {
  std::vector<std::string> Messages;
  // The object names of the windows asked to be shown modally, in order.
  std::vector<std::string> ModalWindows;
  void Clear() {
    Messages.clear();
    ModalWindows.clear();
  }
};

// What the dialogs seam received since the last Clear (the seam is installed for every test).
AnsweredDialogs& Answered();

}  // namespace testsupport
