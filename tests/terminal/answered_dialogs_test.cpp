// Installs the answering dialog seam for every terminal test, and checks that it answers.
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

TEST(AnsweredDialogsTest, MessagesAndModalWindowsReturnAtOnce) {
  Answered().Clear();
  ui::ShowMessage("Failed to load DLL");
  ui::FormBase window("Probe", 200, 100);
  window.setObjectName(QStringLiteral("Probe"));
  ui::ShowModal(window);
  EXPECT_EQ(Answered().Messages, std::vector<std::string>{"Failed to load DLL"});
  EXPECT_EQ(Answered().ModalWindows, std::vector<std::string>{"Probe"});
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace testsupport
