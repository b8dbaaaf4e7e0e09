// The add-account window: checks a Deriv token or a Quotex sign-in with the broker, registers the
// account with the service and stores it as the active account.
#pragma once

#include <string>

#include "ui/form_base.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

class TForm65 : public ui::FormBase {
 public:
  using Callback = void (*)();

  explicit TForm65(QWidget* owner = nullptr);

  // The Login buttons of the two tabs: each starts its add on a pool task and closes the window.
  void DerivAddClick();
  void QuotexAddClick();

  // Set by the main window before it shows the window.
  Callback ChangePanelTypeCallback = nullptr;
  Callback LoadTimeFramesCallback = nullptr;
  Callback LoadChartBasedOnBrokerTypeCallback = nullptr;
  Callback SetChartToTimeFrameCallback = nullptr;
  Callback InitializeAccountCallback = nullptr;
  Callback ClearAndLoadListCallback = nullptr;
  Callback CanLoginAccountCallback = nullptr;

  QTabWidget* S = nullptr;
  QWidget* DerivTab = nullptr;
  QLineEdit* Edit1 = nullptr;  // Deriv API token
  QPushButton* Button1 = nullptr;
  QWidget* QuotexTab = nullptr;
  QLineEdit* QuotexEmailEdit = nullptr;
  QLineEdit* QuotexPasswordEdit = nullptr;
  QPushButton* Button2 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The callbacks as they were when a Login was pressed, for the task that outlives the window.
  struct Callbacks {
    Callback ChangePanelType, LoadTimeFrames, LoadChartBasedOnBrokerType, SetChartToTimeFrame,
        InitializeAccount, ClearAndLoadList, CanLoginAccount;
  };
  Callbacks Current() const;
  // Whether the service socket is open; logs "Please login Sarvelion account" when it is not.
  static bool ServiceReady();
  static void DerivTask(std::string token, Callbacks callbacks);
  static void QuotexTask(std::string email, std::string password, Callbacks callbacks);
  // The end of both tasks: the list and the active account read again, and when an account was
  // added, the main window follows its broker.
  static void Finish(const Callbacks& callbacks, bool added);
};

extern TForm65* Form65;
