// The options window: the enabled-state rules, the save with its log lines, an amount that is not
// a number, and the options read back by the main window at its next show.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "startup_fixture.h"
#include "terminal/option_window.h"

namespace testsupport {
namespace {

class OptionWindowTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    // The supervisor is held before the window is built, so no session round runs during these
    // tests.
    supervisor_.Paused = true;
    Build();
    StoreLogin("user@example.com", "service-secret");
    StoreAccount({"VRTC1234567", "Binary", "Demo", true, "good-token"}, "user@example.com");
    ShowAndSettle();
  }

  // Reports the enabled state of the seven copy-trading controls in a fixed order: publisher
  // choice, fixed choice, percentage choice, fixed panel, fixed amount, percentage panel,
  // percentage amount.
  static std::vector<bool> CopyControlsEnabled(const TOptionWindow& w) {
    return {w.TradeAmountFromPublisher->isEnabled(), w.OwnFixedCopyEnabled->isEnabled(),
            w.OwnPercentageCopyEnabled->isEnabled(), w.OwnFixedCopyPanelEnabled->isEnabled(),
            w.OwnFixedCopyAmount->isEnabled(),       w.OwnPercentageCopyPanelEnabled->isEnabled(),
            w.OwnPercentageCopyAmount->isEnabled()};
  }
};

TEST_F(OptionWindowTest, TheCopyAndEmailControlsFollowTheirSwitches) {
  myclass->CopyTradingEnabled = true;
  myclass->SourcePublisher = false;
  myclass->FixedAmountEnabled = false;
  TOptionWindow options(window_.get());
  options.Load();
  // A percentage rule loads with "Percentage" checked and its own panel usable.
  EXPECT_TRUE(options.OwnPercentageCopyEnabled->isChecked());
  // The publisher and the two choices are usable; of the two panels, only the percentage one is.
  EXPECT_EQ(CopyControlsEnabled(options), (std::vector<bool>{true, true, true, false, false, true, true}));

  options.OwnFixedCopyEnabled->click();
  // Choosing Fixed swaps the panels: the fixed panel and its amount become usable and the
  // percentage ones do not.
  EXPECT_EQ(CopyControlsEnabled(options), (std::vector<bool>{true, true, true, true, true, false, false}));
  // Taking the amount from the publisher leaves only that switch usable, whichever own rule was
  // chosen.
  options.TradeAmountFromPublisher->click();
  EXPECT_EQ(CopyControlsEnabled(options),
            (std::vector<bool>{true, false, false, false, false, false, false}));
  // Turning copy trading off disables every one of the seven controls, the publisher switch
  // included.
  options.CopyTradingEnabled->click();
  EXPECT_EQ(CopyControlsEnabled(options),
            (std::vector<bool>{false, false, false, false, false, false, false}));

  // Email notification is off at load, so its panel and the recipient field start disabled.
  EXPECT_FALSE(options.EmailNotifcaitonPanelEnabled->isEnabled());
  EXPECT_FALSE(options.To->isEnabled());
  options.EmailNotifcaitonEnabled->click();
  EXPECT_TRUE(options.EmailNotifcaitonPanelEnabled->isEnabled());
  EXPECT_TRUE(options.TestEmail->isEnabled());
}

TEST_F(OptionWindowTest, SavedOptionsAreLoggedStoredAndReadBackAtTheNextShow) {
  // Auto trading is left unchanged by this save, so neither of its log lines may appear.
  myclass->AutoTradingEnabled = false;
  myclass->DesktopNotificationEnabled = true;
  TOptionWindow options(window_.get());
  options.Load();
  options.show();
  options.DesktopNotificationsEnabled->click();
  options.SoundEnabled->click();
  options.CopyTradingEnabled->click();
  options.TradeAmountFromPublisher->click();
  options.OwnPercentageCopyEnabled->click();
  options.OwnFixedCopyAmount->setText(QStringLiteral("12.5"));
  options.OwnPercentageCopyAmount->setText(QStringLiteral("3"));
  options.EmailNotifcaitonEnabled->click();
  // The apostrophe here and the quotes in the password check that text with quote characters is
  // stored and read back unchanged.
  options.To->setText(QStringLiteral("desk'o@example.com"));
  options.ServerAddress->setText(QStringLiteral("smtp.example.com"));
  options.Email->setText(QStringLiteral("me@example.com"));
  options.Password->setText(QStringLiteral(R"(p"w')"));
  // A valid save closes the window.
  options.OkButton->click();
  EXPECT_FALSE(options.isVisible());
  // Turning desktop notifications off writes this log line, spelled as the code writes it.
  EXPECT_TRUE(Logged("Desktop notifcation disabled"));
  EXPECT_FALSE(Logged("Global auto trading enabled"));
  EXPECT_FALSE(Logged("Global auto trading disabled"));

  // Other values in the session, then a show reads the tables back.
  myclass->DesktopNotificationEnabled = true;
  myclass->SoundEnabled = true;
  myclass->CopyTradingEnabled = false;
  myclass->SourcePublisher = true;
  myclass->FixedAmountEnabled = true;
  myclass->FixedAmount = 1;
  myclass->PercentageAmount = 1;
  myclass->EmailEnabled = false;
  myclass->To1 = std::string();
  myclass->Password1 = std::string();
  // The hide and show together make the main window read the saved options again.
  window_->hide();
  window_->show();
  EXPECT_FALSE(myclass->DesktopNotificationEnabled);
  EXPECT_FALSE(myclass->SoundEnabled);
  EXPECT_TRUE(myclass->CopyTradingEnabled);
  EXPECT_FALSE(myclass->SourcePublisher);
  EXPECT_FALSE(myclass->FixedAmountEnabled);
  EXPECT_DOUBLE_EQ(myclass->FixedAmount, 12.5);
  EXPECT_DOUBLE_EQ(myclass->PercentageAmount, 3);
  EXPECT_TRUE(myclass->EmailEnabled);
  EXPECT_EQ(myclass->To1.Get(), "desk'o@example.com");
  EXPECT_EQ(myclass->ServerAddress.Get(), "smtp.example.com");
  EXPECT_EQ(myclass->UserEmail.Get(), "me@example.com");
  EXPECT_EQ(myclass->Password1.Get(), R"(p"w')");
  // The connector options have no control and are written back as they were.
  EXPECT_EQ(myclass->MaxStep, 5);
  EXPECT_DOUBLE_EQ(myclass->Factor, 2.0);
}

TEST_F(OptionWindowTest, AnAmountThatIsNotANumberRefusesTheSave) {
  // These session values must survive the refused save.
  myclass->FixedAmount = 10;
  myclass->SoundEnabled = true;
  TOptionWindow options(window_.get());
  options.Load();
  options.show();
  options.SoundEnabled->click();
  // A fixed amount that does not parse as a number makes OK fail.
  options.OwnFixedCopyAmount->setText(QStringLiteral("ten"));
  // Earlier messages are cleared so the check below sees only what this save answers.
  Answered().Clear();
  options.OkButton->click();
  EXPECT_EQ(Answered().Messages, std::vector<std::string>{"The trade amount is not a number"});
  // The refused save leaves the window open and the session unchanged, including the sound switch
  // toggled before OK.
  EXPECT_TRUE(options.isVisible());
  EXPECT_TRUE(myclass->SoundEnabled);
  EXPECT_DOUBLE_EQ(myclass->FixedAmount, 10);
  // Nothing was stored either: a new read at the next show still finds sound enabled.
  window_->hide();
  window_->show();
  EXPECT_TRUE(myclass->SoundEnabled);
}

}  // namespace
}  // namespace testsupport
