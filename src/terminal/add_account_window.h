// The add-account window: checks a Deriv token or a Quotex sign-in with the broker, registers the
// account with the service and stores it as the active account.
#pragma once

#include <QPointer>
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

  // The Login buttons of the two tabs: each starts its add on a pool task. The window stays open,
  // its Login buttons disabled, until the add ends: it closes once the account was added, and says
  // why in StatusLabel when it was refused (what was typed kept, the secret cleared).
  void DerivAddClick();
  void QuotexAddClick();
  // Logout: nothing typed by the user who left stays in the window (e-mail, password, token, the
  // last add's outcome).
  void ForgetTyped();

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
  // Under the tabs: that the broker is being asked, or why the last add was refused.
  QLabel* StatusLabel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The callbacks as they were when a Login was pressed, for the task that outlives the window.
  struct Callbacks {
    Callback ChangePanelType, LoadTimeFrames, LoadChartBasedOnBrokerType, SetChartToTimeFrame,
        InitializeAccount, ClearAndLoadList, CanLoginAccount;
  };
  // How an add ended: whether the account became the active one, whether any row was stored,
  // and why it was refused.
  struct Outcome {
    bool Activated = false;
    bool Stored = false;
    std::string Failure;
    // The user who pressed Login logged out before the add ended: nothing more is said.
    bool UserLeft = false;
  };
  // The service socket: open, being opened after an accepted service login, or neither.
  enum class Service { Open, Opening, Closed };
  Callbacks Current() const;
  // Where the service socket stands; logs and shows "Please login Sarvelion account" when it is
  // closed with no accepted login.
  Service ServiceReady();
  // The check has started: the Login buttons wait for its end, the status says so (the wait for
  // the service socket first, when it is being opened).
  void StartChecking(Service service);
  // On the add's task: waits up to the service's connect time-out for the socket, the window's
  // status following; false when it did not open.
  static bool WaitForServiceSocket(QPointer<TForm65> window);
  // The add ends without its check: the service socket did not open.
  static void NoService(QPointer<TForm65> window);
  // The end of an add, on the UI thread: closed when added, else the reason shown.
  void Ended(const Outcome& outcome);
  // The adds of the service user user (the one logged in when Login was pressed): the rows are
  // stored as that user's.
  static Outcome DerivTask(const std::string& token, const std::string& user);
  static Outcome QuotexTask(const std::string& email, const std::string& password, const std::string& user);
  // The end of both tasks (pool thread): the list read again when a row was stored; when the
  // account became the active one, the earlier sessions end, the main window follows its broker
  // and its session opens at once; then the window hears how it went. Only while the main window
  // still holds user's accounts: after a Logout nothing of the add shows.
  static void Finish(const Callbacks& callbacks, Outcome outcome, const std::string& user,
                     QPointer<TForm65> window);
};

extern TForm65* Form65;
