// Whose accounts the main window holds: Logout forgets the user who left, an accepted login
// activates the accounts of the user who came, and a refused stored login asks for the login
// again (TForm60, part of main_window.h).
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "brokers/quotex_callbacks.h"
#include "concurrency/pool.h"
#include "core/closed_order_collection.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "service/server_interface.h"
#include "service/service_rest_client.h"
#include "terminal/add_account_window.h"
#include "terminal/broker_sessions.h"
#include "terminal/login_window.h"
#include "terminal/main_window.h"
#include "terminal/supervisor.h"
#include "ui/dialogs.h"
#include "ui/dispatch.h"

void TForm60::ForgetActiveAccount() {
  myclass->BrokerAccountFound = false;
  myclass->BrokerConnected = false;
  for (Guarded<std::string>* field :
       {&myclass->BrokerAccountId, &myclass->BrokerToken, &myclass->BrokerEmail, &myclass->BrokerPassword,
        &myclass->SessionToken, &myclass->PublisherAccountId})
    *field = std::string();
  myclass->IsPublisher = false;
  myclass->CopierCol = std::vector<std::string>{};
  myclass->Balance = 0;
  balance = 0;
  OrderViewModel->Clear();
  OrderViewModelHistory->Clear();
  ClosedOrderModel->Clear();
  if (OrderGrid) OrderGrid->update();
  if (HistoryOrderGrid) HistoryOrderGrid->update();
}

void TForm60::ForgetUser() {
  activeUser_.clear();
  ForgetActiveAccount();
  // The account's currency, type and broker go back to those of a start with nobody logged in.
  myclass->Currency = std::string("USD");
  myclass->AccountType = std::string("Demo");
  myclass->BrokerType = std::string("Quotex");
  myclass->BrokerAccountType = std::string("None");
  myclass->UserPassword = std::string();
  myclass->ServiceLoginRefused = false;
  myclass->Accounts = std::vector<AccountInfo>();
  ListView1->clear();
  if (Form65) Form65->ForgetTyped();
  if (addAccountWindow_) addAccountWindow_->ForgetTyped();
  // The service's REST session was the user's who left.
  ++client->UserChanges;
  client->LoggedIn = false;
  client->LoginRefused = false;
}

void TForm60::ActivateAccounts() {
  CanLoginAccount();
  ClearAndLoadList();
  ReloadBrokerPanels();
}

void TForm60::ServiceLoginAccepted(const std::string& userId, const std::string& password) {
  const bool otherUser = userId != activeUser_;
  const bool sessionsOfAnother = otherUser && !activeUser_.empty();
  if (otherUser) ForgetUser();
  myclass->UserId = userId;
  myclass->UserPassword = password;
  myclass->ServiceLoginRefused = false;
  // The next round connects the service at once rather than 25 s after the last close.
  if (!ServerCon->Connected) ServerCon->LastActivityTime = 0;
  myclass->ServiceLoggedIn = true;
  if (timer) timer->Resume();
  if (!otherUser) {
    // The same user again: the account query refreshes the publisher data, nothing else changes.
    concurrency::RunTask(QueryServiceAccount);
    return;
  }
  activeUser_ = userId;
  // At a first start the first show activates the accounts once the login window closed.
  if (!firstShowDone_) return;
  // The earlier user's sessions end before anything of this user is asked (a Logout's end too,
  // should it still be under way); a Logout or another login meanwhile makes this one's
  // activation moot.
  ChangeUserSessions(sessionsOfAnother, [userId] {
    if (!Form60 || !Form60->HoldsUser(userId)) return;
    Form60->ActivateAccounts();
    // In an event of its own: the login window closes first, and the add-account window that may
    // open holds no task that handed this over.
    QTimer::singleShot(0, Form60, [] {
      if (Form60) Form60->ShowLogin();
    });
  });
}

void TForm60::ShowRefusedLogin(const std::string& reason) {
  LoginButton->setText(QStringLiteral("Login"));
  // A login window open already says why; no second one opens.
  if (loginWindow_ && loginWindow_->isVisible()) {
    loginWindow_->StatusLabel->setText(QString::fromStdString(reason));
    return;
  }
  auto* login = new TLoginWindow(this);
  login->setAttribute(Qt::WA_DeleteOnClose);
  loginWindow_ = login;
  login->Fill(myclass->UserId.Get(), std::string());
  login->StatusLabel->setText(QString::fromStdString(reason));
  ui::ShowModal(*login);
}

void StoredLoginRefused(const std::string& userId, const std::string& password, const std::string& reason) {
  // A refusal of a login the trader has replaced since says nothing of the one in use. One of the
  // login in use is a refusal whenever it comes, also after the service accepted that login by
  // either road: only a service that does not answer refuses nothing.
  if (!myclass->ServiceLoggedIn || myclass->UserId.Get() != userId || myclass->UserPassword.Get() != password)
    return;
  if (myclass->ServiceLoginRefused.exchange(true)) return;
  // Nothing is sent to the service or the broker under a login the service refused, and the
  // refused password is not sent again until the trader logs in (MaySendServiceLogin): the REST
  // session of that login is over too.
  client->LoggedIn = false;
  EndSessionsAtRefusedLogin();
  GundraLog->WriteLine("Sarvelion", "Sarvelion login refused. Showing log in window.");
  ui::Queue([reason] {
    if (Form60) Form60->ShowRefusedLogin(reason);
  });
}

void QueryServiceAccount() {
  if (!myclass->ServiceLoggedIn) return;
  // A refusal of the login it needs reaches StoredLoginRefused through the service client.
  client->GetAcc(myclass->BrokerAccountId.Get());
}
