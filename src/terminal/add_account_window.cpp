// The add-account window: the Deriv token road and the Quotex sign-in road, each checked with
// the broker and registered with the service before anything is stored.
#include "terminal/add_account_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>
#include <thread>

#include "brokers/deriv_account_check.h"
#include "brokers/http_client_broker.h"
#include "concurrency/pool.h"
#include "core/database_statements.h"
#include "core/json_read.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/static.h"
#include "service/server_interface.h"
#include "service/service_rest_client.h"
#include "service/service_waits.h"
#include "sys/settings.h"
#include "terminal/broker_sessions.h"
#include "terminal/main_window.h"
#include "ui/dialogs.h"
#include "ui/dispatch.h"

TForm65* Form65 = nullptr;

namespace {

using Json = nlohmann::ordered_json;

const char* const kFailed = "Failed to add account. Please try again";
const char* const kServiceRefused = "The Sarvelion service did not accept the account";
const char* const kWaitingForService = "Waiting for the Sarvelion service connection...";
const char* const kNoService = "The Sarvelion service is not connected. Please try again";

void Log(const std::string& message) {
  GundraLog->WriteLine("Sarvelion", message);
}

struct AccountRow {
  std::string AccountId, AccountEmail, Password, Token, AccountType, Broker, Currency;
  bool Active = false;
};

Json RegistrationBody(const AccountRow& row) {
  Json body;
  body["accountType"] = row.AccountType;
  body["accountEmail"] = row.AccountEmail;
  body["accountId"] = row.AccountId;
  body["brokerAccountType"] = "None";
  body["broker"] = row.Broker;
  body["currency"] = row.Currency;
  if (row.Broker == "Quotex") body["accountPassword"] = row.Password;
  return body;
}

// Registers the account with the service and, once the service accepted it, stores its row as
// user's in one transaction: user's earlier rows of the account replaced, and an active row made
// user's only active one; no other user's row is touched. Empty when stored, else why not; the
// caller logs the failure.
std::string RegisterAndStore(const AccountRow& row, std::string_view deleteEarlier, const std::string& user) {
  auto registered = client->AddNewBrokerAccount(RegistrationBody(row));
  if (!registered || !registered->Success) return kServiceRefused;
  try {
    MainDatabaseSession session;
    db::Connection& connection = session.Connection();
    db::Transaction transaction(connection);
    db::Bindings earlier = {{"accountid", row.AccountId}, {"useremail", user}};
    if (deleteEarlier == statements::kAccountDeleteByAccountIdAndType)
      earlier.emplace_back("accountType", row.AccountType);
    connection.Execute(deleteEarlier, earlier);
    if (row.Active) connection.Execute(statements::kAccountClearActive, {{"useremail", user}});
    connection.Execute(statements::kAccountInsert, {{"accountid", row.AccountId},
                                                    {"accountEmail", row.AccountEmail},
                                                    {"password", row.Password},
                                                    {"token", row.Token},
                                                    {"accountType", row.AccountType},
                                                    {"broker", row.Broker},
                                                    {"isActive", db::Value(int64_t{row.Active ? 1 : 0})},
                                                    {"currency", row.Currency},
                                                    {"useremail", user}});
    transaction.Commit();
  } catch (const std::exception& error) {
    Log(std::string("Failed to store the account: ") + error.what());
    return "The account could not be stored";
  }
  Log("Account added successfully");
  return {};
}

QLabel* Prompt(const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

TForm65::TForm65(QWidget* owner) : ui::FormBase("Add Broker Account", 600, 472, owner) {
  setObjectName(QStringLiteral("Form65"));
  auto* layout = new QVBoxLayout(Client());
  layout->setContentsMargins(24, 16, 24, 24);
  S = new QTabWidget(Client());
  S->setObjectName(QStringLiteral("S"));
  layout->addWidget(S);

  DerivTab = new QWidget(S);
  DerivTab->setObjectName(QStringLiteral("DerivTab"));
  auto* deriv = new QVBoxLayout(DerivTab);
  deriv->setContentsMargins(60, 24, 60, 24);
  deriv->addWidget(Prompt("Enter token to add deriv account", DerivTab));
  deriv->addSpacing(12);
  deriv->addWidget(Prompt("Token", DerivTab));
  Edit1 = new QLineEdit(DerivTab);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setEchoMode(QLineEdit::Password);
  deriv->addWidget(Edit1);
  deriv->addSpacing(12);
  Button1 = new QPushButton(QStringLiteral("Login"), DerivTab);
  Button1->setObjectName(QStringLiteral("Button1"));
  deriv->addWidget(Button1);
  deriv->addStretch(1);
  S->addTab(DerivTab, QStringLiteral("Deriv"));

  QuotexTab = new QWidget(S);
  QuotexTab->setObjectName(QStringLiteral("QuotexTab"));
  auto* quotex = new QVBoxLayout(QuotexTab);
  quotex->setContentsMargins(60, 24, 60, 24);
  quotex->addWidget(Prompt("Enter login details to add qoutex account", QuotexTab));
  quotex->addSpacing(12);
  quotex->addWidget(Prompt("Email", QuotexTab));
  QuotexEmailEdit = new QLineEdit(QuotexTab);
  QuotexEmailEdit->setObjectName(QStringLiteral("QuotexEmailEdit"));
  quotex->addWidget(QuotexEmailEdit);
  quotex->addWidget(Prompt("Password", QuotexTab));
  QuotexPasswordEdit = new QLineEdit(QuotexTab);
  QuotexPasswordEdit->setObjectName(QStringLiteral("QuotexPasswordEdit"));
  QuotexPasswordEdit->setEchoMode(QLineEdit::Password);
  quotex->addWidget(QuotexPasswordEdit);
  quotex->addSpacing(12);
  Button2 = new QPushButton(QStringLiteral("Login"), QuotexTab);
  Button2->setObjectName(QStringLiteral("Button2"));
  quotex->addWidget(Button2);
  quotex->addStretch(1);
  S->addTab(QuotexTab, QStringLiteral("Qoutex"));
  S->setCurrentWidget(QuotexTab);

  StatusLabel = new QLabel(Client());
  StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
  StatusLabel->setWordWrap(true);
  StatusLabel->setAlignment(Qt::AlignCenter);
  StatusLabel->setMinimumHeight(StatusLabel->fontMetrics().height() * 2 + 4);
  layout->addWidget(StatusLabel);

  QObject::connect(Button1, &QPushButton::clicked, this, [this] { DerivAddClick(); });
  QObject::connect(Button2, &QPushButton::clicked, this, [this] { QuotexAddClick(); });
  // Return in a tab's last field adds as its Login button does (nothing while a check runs).
  QObject::connect(Edit1, &QLineEdit::returnPressed, Button1, &QPushButton::click);
  QObject::connect(QuotexPasswordEdit, &QLineEdit::returnPressed, Button2, &QPushButton::click);
  SetEscapeAction([this] { close(); });
}

void TForm65::showEvent(QShowEvent* event) {
  ui::FormBase::showEvent(event);
  // The Quotex tab is the one shown when the window opens.
  if (!event->spontaneous()) S->setCurrentWidget(QuotexTab);
}

TForm65::Callbacks TForm65::Current() const {
  return {ChangePanelTypeCallback,     LoadTimeFramesCallback,    LoadChartBasedOnBrokerTypeCallback,
          SetChartToTimeFrameCallback, InitializeAccountCallback, ClearAndLoadListCallback,
          CanLoginAccountCallback};
}

TForm65::Service TForm65::ServiceReady() {
  if (ServerCon->Connected) return Service::Open;
  // Right after an accepted login the socket is still being opened: the add waits for it.
  if (client->LoggedIn && !client->LoginRefused) return Service::Opening;
  Log("Please login Sarvelion account");
  StatusLabel->setStyleSheet(QStringLiteral("color: rgb(200, 40, 40);"));
  StatusLabel->setText(QStringLiteral("Please login Sarvelion account"));
  return Service::Closed;
}

void TForm65::StartChecking(Service service) {
  Log("Adding new account");
  Button1->setEnabled(false);
  Button2->setEnabled(false);
  StatusLabel->setStyleSheet(QString());
  StatusLabel->setText(service == Service::Opening
                           ? QString::fromLatin1(kWaitingForService)
                           : QStringLiteral("Checking the account with the broker..."));
}

bool TForm65::WaitForServiceSocket(QPointer<TForm65> window) {
  const auto until = std::chrono::steady_clock::now() + service::Scaled(service::kConnectTimeout);
  while (!ServerCon->Connected) {
    if (std::chrono::steady_clock::now() >= until) {
      Log("Please login Sarvelion account");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ui::Synchronize([window] {
    if (window && window->StatusLabel->text() == QLatin1String(kWaitingForService))
      window->StatusLabel->setText(QStringLiteral("Checking the account with the broker..."));
  });
  return true;
}

void TForm65::Ended(const Outcome& outcome) {
  Button1->setEnabled(true);
  Button2->setEnabled(true);
  if (outcome.Activated || outcome.UserLeft) {
    StatusLabel->clear();
    close();
    return;
  }
  const std::string reason = outcome.Failure.empty() ? std::string(kFailed) : outcome.Failure;
  if (!isVisible()) {
    // Closed while the broker was asked: the trader still hears why.
    ui::ShowMessage(std::string(kFailed) + "\n" + reason);
    return;
  }
  StatusLabel->setStyleSheet(QStringLiteral("color: rgb(200, 40, 40);"));
  StatusLabel->setText(QString::fromStdString(reason));
}

void TForm65::ForgetTyped() {
  for (QLineEdit* edit : {Edit1, QuotexEmailEdit, QuotexPasswordEdit}) edit->clear();
  StatusLabel->clear();
}

void TForm65::DerivAddClick() {
  const Service service = ServiceReady();
  if (service == Service::Closed) return;
  const std::string token = Edit1->text().toStdString();
  // The secret does not stay in the window, whatever the broker answers.
  Edit1->clear();
  if (token.empty()) {
    Log(kFailed);
    Ended({false, false, "Enter the API token of the Deriv account"});
    return;
  }
  StartChecking(service);
  concurrency::RunTask([token, user = myclass->UserId.Get(), callbacks = Current(), service,
                        window = QPointer<TForm65>(this)] {
    if (service == Service::Opening && !WaitForServiceSocket(window)) {
      NoService(window);
      return;
    }
    Finish(callbacks, DerivTask(token, user), user, window);
  });
}

void TForm65::QuotexAddClick() {
  const Service service = ServiceReady();
  if (service == Service::Closed) return;
  const std::string email = QuotexEmailEdit->text().toStdString();
  const std::string password = QuotexPasswordEdit->text().toStdString();
  QuotexPasswordEdit->clear();
  StartChecking(service);
  concurrency::RunTask([email, password, user = myclass->UserId.Get(), callbacks = Current(), service,
                        window = QPointer<TForm65>(this)] {
    if (service == Service::Opening && !WaitForServiceSocket(window)) {
      NoService(window);
      return;
    }
    Finish(callbacks, QuotexTask(email, password, user), user, window);
  });
}

TForm65::Outcome TForm65::DerivTask(const std::string& token, const std::string& user) {
  // The token is checked on a connection of the check's own: the active account's feed, flags,
  // labels and pending requests stay as they are whatever the broker answers.
  Outcome outcome;
  try {
    const DerivAccountCheck check = CheckDerivToken(sys::Setting("SARVELION_DERIV_URL"), token);
    outcome.Failure = check.Failure;
    if (check.Authorize) {
      const auto isVirtual = jsonread::ReadBool(*check.Authorize, "is_virtual");
      const auto loginId = jsonread::ReadText(*check.Authorize, "loginid");
      const auto email = jsonread::ReadText(*check.Authorize, "email");
      const auto currency = jsonread::ReadText(*check.Authorize, "currency");
      if (!isVirtual || !loginId || loginId->empty() || !email || !currency) {
        outcome.Failure = "Deriv gave no account for the token";
      } else {
        AccountRow row{*loginId, *email, "", token, *isVirtual ? "Demo" : "Real", "Binary", *currency, true};
        outcome.Failure = RegisterAndStore(row, statements::kAccountDeleteByAccountId, user);
        outcome.Activated = outcome.Stored = outcome.Failure.empty();
      }
    }
  } catch (const std::exception& error) {
    Log(std::string("Deriv account check failed: ") + error.what());
    outcome.Failure = "The account could not be checked";
  }
  if (!outcome.Activated) Log(kFailed);
  return outcome;
}

TForm65::Outcome TForm65::QuotexTask(const std::string& email, const std::string& password,
                                     const std::string& user) {
  // The sign-in runs on a web client of the check's own, one Quotex sign-in at a time: the active
  // session's user id, currency and session token stay as they are unless this account becomes
  // the active one, and only while nobody logged out or in since the add began.
  Outcome outcome;
  const uint64_t signIns = clientBroker->Generation();
  try {
    HttpClientBroker checker;
    QuotexSignIn signedIn;
    const auto result = checker.Check(email, password, signedIn);
    if (!result->Success || signedIn.UserId.empty()) {
      outcome.Failure = result->Payload.empty() ? std::string(kFailed) : result->Payload;
      Log(kFailed);
      return outcome;
    }
    const std::string& userId = signedIn.UserId;
    AccountRow demo{userId, email, password, userId, "Demo", "Quotex", signedIn.Currency, true};
    outcome.Failure = RegisterAndStore(demo, statements::kAccountDeleteByAccountIdAndType, user);
    outcome.Activated = outcome.Failure.empty();
    if (!outcome.Activated) Log(kFailed);
    AccountRow real{userId, email, password, userId, "Real", "Quotex", signedIn.Currency, false};
    const std::string realFailure =
        RegisterAndStore(real, statements::kAccountDeleteByAccountIdAndType, user);
    if (!realFailure.empty()) Log(kFailed);
    outcome.Stored = outcome.Activated || realFailure.empty();
    // The new active account's session starts from this sign-in: no second sign-in, no second PIN.
    if (outcome.Activated) {
      std::lock_guard use(QuotexSignInUse());
      clientBroker->Adopt(signedIn, signIns);
    }
  } catch (const std::exception& error) {
    Log(std::string("Quotex account check failed: ") + error.what());
    Log(kFailed);
    outcome.Failure = "The account could not be checked";
  }
  return outcome;
}

void TForm65::NoService(QPointer<TForm65> window) {
  Log(kFailed);
  ui::Synchronize([window] {
    if (window) window->Ended({false, false, kNoService});
  });
}

void TForm65::Finish(const Callbacks& callbacks, Outcome outcome, const std::string& user,
                     QPointer<TForm65> window) {
  // The row is the user's who pressed Login; a user who logged out meanwhile gets nothing of it
  // back in this session (neither the list nor the active account), and another user's session
  // stays as it is.
  bool usersSession = false;
  ui::Synchronize([&user, &usersSession] { usersSession = Form60 && Form60->HoldsUser(user); });
  if (!usersSession) {
    ui::Synchronize([window] {
      if (window) window->Ended({false, false, {}, true});
    });
    return;
  }
  if (outcome.Activated) {
    // The sessions of the account that was active end (off the UI thread: a close may wait for
    // the peer); the new one's opens below.
    CloseBrokerSessions();
    ui::Synchronize([] {
      if (ui::TextLabel* caption = myclass->CaptionLabel) caption->SetText("Sarvelion");
    });
  }
  if (outcome.Stored && callbacks.ClearAndLoadList) ui::Synchronize(callbacks.ClearAndLoadList);
  if (outcome.Activated && callbacks.CanLoginAccount) callbacks.CanLoginAccount();
  ui::Synchronize([callbacks, outcome, window] {
    if (outcome.Activated) {
      for (Callback step :
           {callbacks.ChangePanelType, callbacks.LoadTimeFrames, callbacks.LoadChartBasedOnBrokerType,
            callbacks.SetChartToTimeFrame, callbacks.InitializeAccount})
        if (step) step();
    }
    if (window) window->Ended(outcome);
  });
  // The chart comes alive now rather than at the supervisor's next round.
  if (outcome.Activated) OpenBrokerSession();
}
