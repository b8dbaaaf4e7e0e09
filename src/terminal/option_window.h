// The options window: the general switches, the copy-trading amount rule and the e-mail
// notification settings, saved into the session and the five option tables.
#pragma once

#include "ui/form_base.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class TOptionWindow : public ui::FormBase {
 public:
  explicit TOptionWindow(QWidget* owner = nullptr);

  // Fills the controls from the session's options and sets the enabled states.
  void Load();
  // "OK": logs the changed general switches, copies the controls into the session, rewrites the
  // option tables and closes. An amount that is not a number refuses the save with a message
  // and changes nothing.
  void OkButtonClick();
  void CopyTradingEnabledChange();
  void TradeAmountFromPublisherChange();
  void OwnFixedCopyEnabledChange();
  void OwnPercentageCopyEnabledChange();
  void EmailNotifcaitonEnabledChange();

  QTabWidget* TabControl1 = nullptr;
  QCheckBox* AutoTradingEnabled = nullptr;
  QCheckBox* DesktopNotificationsEnabled = nullptr;
  QCheckBox* SoundEnabled = nullptr;
  QCheckBox* CopyTradingEnabled = nullptr;
  QCheckBox* TradeAmountFromPublisher = nullptr;
  QRadioButton* OwnFixedCopyEnabled = nullptr;
  QRadioButton* OwnPercentageCopyEnabled = nullptr;
  QWidget* OwnFixedCopyPanelEnabled = nullptr;
  QLineEdit* OwnFixedCopyAmount = nullptr;
  QWidget* OwnPercentageCopyPanelEnabled = nullptr;
  QLineEdit* OwnPercentageCopyAmount = nullptr;
  QCheckBox* EmailNotifcaitonEnabled = nullptr;
  QGroupBox* EmailNotifcaitonPanelEnabled = nullptr;
  QLineEdit* To = nullptr;
  QLineEdit* ServerAddress = nullptr;
  QLineEdit* Email = nullptr;
  QLineEdit* Password = nullptr;
  QPushButton* TestEmail = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* Button1 = nullptr;  // "Cancel"

 private:
  // The copy-amount rule: which of the copy controls can be used.
  void ApplyCopyRule();
  void ApplyEmailRule();
};

extern TOptionWindow* OptionWindow;
