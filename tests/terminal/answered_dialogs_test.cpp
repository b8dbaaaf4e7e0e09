// The answering dialog seam answers at once.
#include <gtest/gtest.h>

#include "answered_dialogs.h"
#include "ui/dialogs.h"
#include "ui/form_base.h"

namespace testsupport {
namespace {

TEST(AnsweredDialogsTest, MessagesAndModalWindowsReturnAtOnce) {
  // Answered() holds what every earlier test sent through the seam, so it is cleared first and the
  // comparisons below see only this test's message and window.
  Answered().Clear();
  ui::ShowMessage("Failed to load DLL");
  ui::FormBase window("Probe", 200, 100);
  window.setObjectName(QStringLiteral("Probe"));
  // The seam records the object name set above and closes the window, so this call returns at
  // once.
  ui::ShowModal(window);
  EXPECT_EQ(Answered().Messages, std::vector<std::string>{"Failed to load DLL"});
  EXPECT_EQ(Answered().ModalWindows, std::vector<std::string>{"Probe"});
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace testsupport
