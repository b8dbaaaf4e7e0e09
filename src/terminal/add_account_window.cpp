// The add-account window: the Deriv token road and the Quotex sign-in road, each checked with
// the broker and registered with the service before anything is stored.
#include "terminal/add_account_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>
#include <nlohmann/json.hpp>

#include "brokers/deriv_broker.h"
#include "brokers/http_client_broker.h"
#include "brokers/web_socket.h"
#include "concurrency/pool.h"
#include "core/database_statements.h"
#include "core/json_read.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/static.h"
#include "service/server_interface.h"
#include "service/service_rest_client.h"
#include "sys/settings.h"
#include "terminal/broker_sessions.h"
#include "ui/dispatch.h"

TForm65* Form65 = nullptr;

namespace {

using Json = nlohmann::ordered_json;

// A Quotex login is registered twice, as a Demo and a Real account with the same account id; an
// add replaces only the row of the type it registered.
constexpr std::string_view kAccountDeleteByAccountIdAndType =
    "DELETE FROM account WHERE accountid==:accountid AND accountType==:accountType";

const char* const kFailed = "Failed to add account. Please try again";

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

// Registers the account with the service and, once the service accepted it, stores its row in one
// transaction: the earlier rows of the account replaced, and an active row made the only one.
bool RegisterAndStore(const AccountRow& row, std::string_view deleteEarlier) {
  auto registered = client->AddNewBrokerAccount(RegistrationBody(row));
  if (!registered || !registered->Success) {
    Log(kFailed);
    return false;
  }
  try {
    MainDatabaseSession session;
    db::Connection& connection = session.Connection();
    db::Transaction transaction(connection);
    db::Bindings earlier = {{"accountid", row.AccountId}};
    if (deleteEarlier == kAccountDeleteByAccountIdAndType)
      earlier.emplace_back("accountType", row.AccountType);
    connection.Execute(deleteEarlier, earlier);
    if (row.Active) connection.Execute(statements::kAccountClearActive);
    connection.Execute(statements::kAccountInsert, {{"accountid", row.AccountId},
                                                    {"accountEmail", row.AccountEmail},
                                                    {"password", row.Password},
                                                    {"token", row.Token},
                                                    {"accountType", row.AccountType},
                                                    {"broker", row.Broker},
                                                    {"isActive", db::Value(int64_t{row.Active ? 1 : 0})},
                                                    {"currency", row.Currency},
                                                    {"useremail", myclass->UserId.Get()}});
    transaction.Commit();
  } catch (const std::exception& error) {
    Log(std::string("Failed to store the account: ") + error.what());
    Log(kFailed);
    return false;
  }
  Log("Account added successfully");
  return true;
}

// The Deriv check on the borrowed feed: the token authorized, the account registered and stored.
bool CheckAndStoreDeriv(const std::string& token) {
  WebCon->Connect(sys::Setting("SARVELION_DERIV_URL"));
  if (!myclass->BrokerConnected) return false;
  const auto authorized = DerivCon->Authorize();
  if (!authorized || !authorized->Success) return false;
  const Json reply = Json::parse(authorized->Message, nullptr, false);
  const Json* authorize = jsonread::Member(reply, "authorize");
  if (!authorize) return false;
  const auto isVirtual = jsonread::ReadBool(*authorize, "is_virtual");
  const auto loginId = jsonread::ReadText(*authorize, "loginid");
  const auto email = jsonread::ReadText(*authorize, "email");
  const auto currency = jsonread::ReadText(*authorize, "currency");
  if (!isVirtual || !loginId || loginId->empty() || !email || !currency) return false;
  AccountRow row{*loginId, *email, "", token, *isVirtual ? "Demo" : "Real", "Binary", *currency, true};
  return RegisterAndStore(row, statements::kAccountDeleteByAccountId);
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

  QObject::connect(Button1, &QPushButton::clicked, this, [this] { DerivAddClick(); });
  QObject::connect(Button2, &QPushButton::clicked, this, [this] { QuotexAddClick(); });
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

bool TForm65::ServiceReady() {
  if (ServerCon->Connected) return true;
  Log("Please login Sarvelion account");
  return false;
}

void TForm65::DerivAddClick() {
  if (!ServiceReady()) return;
  const std::string token = Edit1->text().toStdString();
  if (token.empty()) {
    Log(kFailed);
    return;
  }
  if (ui::TextLabel* caption = myclass->CaptionLabel) caption->SetText("Sarvelion");
  Log("Adding new account");
  concurrency::RunTask([token, callbacks = Current()] { DerivTask(token, callbacks); });
  // The window is kept for the next add; the secret does not stay in it.
  Edit1->clear();
  close();
}

void TForm65::QuotexAddClick() {
  if (!ServiceReady()) return;
  const std::string email = QuotexEmailEdit->text().toStdString();
  const std::string password = QuotexPasswordEdit->text().toStdString();
  if (ui::TextLabel* caption = myclass->CaptionLabel) caption->SetText("Sarvelion");
  Log("Adding new account");
  concurrency::RunTask([email, password, callbacks = Current()] { QuotexTask(email, password, callbacks); });
  QuotexPasswordEdit->clear();
  close();
}

void TForm65::DerivTask(std::string token, Callbacks callbacks) {
  bool added = false;
  {
    // The feed is borrowed from the supervisor for the check; its broker upkeep stays away
    // meanwhile, and the session is the earlier one again when the check fails.
    std::lock_guard use(DerivFeedUse());
    const std::string previousToken = myclass->BrokerToken.Get();
    const std::string previousType = myclass->BrokerType.Get();
    const std::string previousCurrency = myclass->Currency.Get();
    const bool previousFound = myclass->BrokerAccountFound;
    myclass->BrokerAccountFound = false;
    myclass->BrokerToken = token;
    // The feed hands its replies on only for a Deriv session.
    myclass->BrokerType = std::string("Binary");
    try {
      added = CheckAndStoreDeriv(token);
    } catch (const std::exception& error) {
      Log(std::string("Deriv account check failed: ") + error.what());
    }
    if (!added) Log(kFailed);
    if (WebCon->Client()) WebCon->Close();
    myclass->BrokerConnected = false;
    if (!added) {
      myclass->BrokerToken = previousToken;
      myclass->BrokerType = previousType;
      // The authorize reply of the check wrote its account's currency.
      myclass->Currency = previousCurrency;
      myclass->BrokerAccountFound = previousFound;
    }
  }
  Finish(callbacks, added);
}

void TForm65::QuotexTask(std::string email, std::string password, Callbacks callbacks) {
  const std::string previousToken = myclass->BrokerToken.Get();
  const std::string previousCurrency = myclass->Currency.Get();
  const std::string previousSession = myclass->SessionToken.Get();
  bool activated = false;
  try {
    // A sign-in of the account that is active now must not stand in for the one typed here.
    clientBroker->LoggedIn = false;
    const auto signedIn = clientBroker->Authorize(email, password);
    const std::string userId = myclass->BrokerToken.Get();
    if (!signedIn || !signedIn->Success || userId.empty()) {
      Log(kFailed);
    } else {
      const std::string currency = myclass->Currency.Get();
      AccountRow demo{userId, email, password, userId, "Demo", "Quotex", currency, true};
      activated = RegisterAndStore(demo, kAccountDeleteByAccountIdAndType);
      AccountRow real{userId, email, password, userId, "Real", "Quotex", currency, false};
      RegisterAndStore(real, kAccountDeleteByAccountIdAndType);
    }
  } catch (const std::exception& error) {
    Log(std::string("Quotex account check failed: ") + error.what());
    Log(kFailed);
  }
  if (!activated) {
    // The active account stays; its own sign-in is made again when it next connects.
    myclass->BrokerToken = previousToken;
    myclass->Currency = previousCurrency;
    myclass->SessionToken = previousSession;
    clientBroker->LoggedIn = false;
  }
  Finish(callbacks, activated);
}

void TForm65::Finish(const Callbacks& callbacks, bool added) {
  // The sessions of the account that was active end; the supervisor opens the new one's.
  if (added) CloseBrokerSessions();
  if (callbacks.ClearAndLoadList) ui::Synchronize(callbacks.ClearAndLoadList);
  if (callbacks.CanLoginAccount) callbacks.CanLoginAccount();
  if (!added) return;
  ui::Synchronize([callbacks] {
    for (Callback step :
         {callbacks.ChangePanelType, callbacks.LoadTimeFrames, callbacks.LoadChartBasedOnBrokerType,
          callbacks.SetChartToTimeFrame, callbacks.InitializeAccount})
      if (step) step();
  });
}
