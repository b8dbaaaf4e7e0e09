// Installs the answering dialog seam for every test of the program that links this file.
#include "answered_dialogs.h"

#include <gtest/gtest.h>

#include "ui/dialogs.h"
#include "ui/form_base.h"

namespace testsupport {

AnsweredDialogs& Answered() {
  static AnsweredDialogs answered;
  return answered;
}

namespace {

class AnsweringDialogs : public ::testing::Environment {
 public:
  void SetUp() override {
    ui::Dialogs().Message = [](const std::string& text) { Answered().Messages.push_back(text); };
    // A modal window is recorded and closed at once, as a user who dismisses it.
    ui::Dialogs().Modal = [](ui::FormBase& window) {
      Answered().ModalWindows.push_back(window.objectName().toStdString());
      window.close();
    };
  }
  void TearDown() override { ui::Dialogs() = ui::DefaultDialogs(); }
};

[[maybe_unused]] ::testing::Environment* const kAnswering =
    ::testing::AddGlobalTestEnvironment(new AnsweringDialogs);

}  // namespace
}  // namespace testsupport
