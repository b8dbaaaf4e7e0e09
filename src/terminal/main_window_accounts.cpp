// The main window's start-up and broker accounts: the show handler, the account list with its
// Login, Delete and Add, the broker start sequence and the trampolines (TForm60, part of
// main_window.h).
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "brokers/deriv_broker.h"
#include "brokers/deriv_buy_lookup.h"
#include "brokers/http_client_broker.h"
#include "chart/chart_ex.h"
#include "concurrency/pool.h"
#include "core/chart_release.h"
#include "core/database_statements.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/options_store.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "db/query.h"
#include "service/server_interface.h"
#include "service/service_rest_client.h"
#include "terminal/add_account_window.h"
#include "terminal/broker_sessions.h"
#include "terminal/deriv_trade_panel.h"
#include "terminal/entry.h"
#include "terminal/login_window.h"
#include "terminal/main_window.h"
#include "terminal/supervisor.h"
#include "ui/dialogs.h"
#include "ui/dispatch.h"

namespace {

constexpr int kDerivLogo = 13;
constexpr int kQuotexLogo = 27;

void Log(const std::string& message) {
  GundraLog->WriteLine("Sarvelion", message);
}

// A broker logo drawn by the program: a rounded square in the broker's colour with its letter.
QIcon BrokerLogo(QColor colour, QChar letter) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(1, 1, 30, 30), 7, 7);
  QFont font = p.font();
  font.setPixelSize(20);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, 32, 32), Qt::AlignCenter, QString(letter));
  return QIcon(pixmap);
}

// One database step of the window; a failure is logged and the window goes on without it.
template <class Fn>
bool WithDatabase(const char* what, Fn&& fn) {
  try {
    fn();
    return true;
  } catch (const std::exception& error) {
    Log(std::string(what) + ": " + error.what());
    return false;
  }
}

// The item widget of one account: logo, account id over its type, and the "Login" button.
QWidget* AccountItemWidget(const AccountInfo& account, const QIcon& logo, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("AccountItem"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(6);
  auto* icon = new QLabel(row);
  icon->setPixmap(logo.pixmap(24, 24));
  layout->addWidget(icon);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* id = new QLabel(QString::fromStdString(account.AccountId), row);
  id->setObjectName(QStringLiteral("AccountIdLabel"));
  QFont bold = id->font();
  bold.setBold(true);
  id->setFont(bold);
  auto* type = new QLabel(QString::fromStdString(account.AccountType), row);
  type->setObjectName(QStringLiteral("AccountTypeLabel"));
  texts->addWidget(id);
  texts->addWidget(type);
  layout->addLayout(texts, 1);
  auto* login = new QPushButton(QStringLiteral("Login"), row);
  login->setObjectName(QStringLiteral("AccountLoginButton"));
  login->setFixedWidth(login->fontMetrics().horizontalAdvance(login->text()) + 16);
  layout->addWidget(login);
  return row;
}

// Which account the session holds: a change of it is an account switch.
struct ActiveAccount {
  std::string Broker, AccountId, AccountType;
  bool operator==(const ActiveAccount&) const = default;
};

ActiveAccount SessionAccount() {
  return {myclass->BrokerType.Get(), myclass->BrokerAccountId.Get(), myclass->AccountType.Get()};
}

// After a switch the order lists show the active account's orders: the earlier account's go, and
// the service is asked for this one's at once when it is logged in (else its login brings them).
void ShowActiveAccountOrders() {
  OrderViewModel->Clear();
  OrderViewModelHistory->Clear();
  if (!ServerCon->Authorized) return;
  concurrency::RunTask([] {
    ServerCon->GetHistoryOrder();
    ServerCon->GetOpenOrder();
  });
}

// The service account query of the active account. The supervisor runs whatever its answer: a
// query that failed must not leave the terminal offline, and the broker session never waits for
// the service.
void QueryActiveAccount() {
  if (timer) timer->Resume();
  QueryServiceAccount();
}

}  // namespace

const QIcon& TForm60::BrokerLogoImage(const std::string& broker) {
  const bool deriv = broker == "Binary";
  QIcon& logo = ImageList1[deriv ? kDerivLogo : kQuotexLogo];
  // Drawn at the account list's first filling: the letter's bold face is a font engine of its own,
  // which the first frame does not need.
  if (logo.isNull())
    logo = deriv ? BrokerLogo(QColor(255, 68, 79), QLatin1Char('D'))
                 : BrokerLogo(QColor(1, 101, 227), QLatin1Char('Q'));
  return logo;
}

void TForm60::BuildAccountArea() {
  auto* page = new QVBoxLayout(Panel15);
  page->setContentsMargins(4, 4, 4, 4);
  auto* title = new QLabel(QStringLiteral("Accounts"), Panel15);
  page->addWidget(title);
  ListView1 = new QListWidget(Panel15);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  // The items fit the panel's width, which is never less than the widest item needs.
  ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ListView1->setResizeMode(QListView::Adjust);
  page->addWidget(ListView1, 1);
  AddAccountButton = new QPushButton(QStringLiteral("Add"), Panel15);
  AddAccountButton->setObjectName(QStringLiteral("AddAccountButton"));
  page->addWidget(AddAccountButton);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  DeleteMenu = PopupMenu1->addAction(QStringLiteral("Delete"));
  DeleteMenu->setObjectName(QStringLiteral("DeleteMenu"));

  QObject::connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (ListView1->itemAt(at)) PopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
  });
  QObject::connect(DeleteMenu, &QAction::triggered, this, [this] { DeleteAccount(); });
  for (QPushButton* add : {AddAccountButton, Button2, Button3})
    if (add) QObject::connect(add, &QPushButton::clicked, this, [this] { AddAccountButtonClick(); });
}

void TForm60::OnShow() {
  if (Timer4) Timer4->start(1000);
  if (onshow) {
    WithDatabase("Failed to read the options", [this] { ReadOptions(*FDConnection1, *myclass); });
    myclass->UiReady = true;
    return;
  }
  onshow = true;
  // The first show reads the options and runs its steps once the window is on the screen, so
  // that the windows they may open come up over it, and once data.db is prepared; the first
  // frame needs neither. A window that draws no frame (minimised, say) goes on after a while.
  firstShowPending_ = true;
  AfterFirstFrame([this] {
    firstFramePainted_ = true;
    // An event of its own: the windows and controls made after the first frame come in the
    // same event as this step, and together with the first-show steps they would hold the UI
    // thread twice as long.
    QTimer::singleShot(0, this, [this] { ContinueFirstShow(); });
  });
}

void TForm60::ContinueFirstShow() {
  if (!firstShowPending_ || !firstFramePainted_ || !DatabasePrepared()) return;
  firstShowPending_ = false;
  std::string error;
  if (!databasePreparation_->Wait(error)) {
    EndForUnusableData(error);
    return;
  }
  WithDatabase("Failed to read the options", [this] { ReadOptions(*FDConnection1, *myclass); });
  myclass->UiReady = true;
  FirstShow();
}

void TForm60::EndForUnusableData(const std::string& error) {
  Log(error);
  ui::ShowMessage(error +
                  "\n\nSarvelion keeps its accounts, charts and reports there and cannot run without it. "
                  "The program closes now.");
  EndProgram(kDataUnusableExitStatus);
}

void TForm60::FirstShow() {
  myclass->ServiceLoggedIn = false;
  WithDatabase("Failed to read the login", [] {
    MainDatabaseSession session;
    db::Query query(session.Connection());
    query.SetSQL(statements::kLoginSelectAll);
    for (query.Open(); !query.Eof(); query.Next()) {
      myclass->UserId = query.FieldByName("UserId").AsString();
      myclass->UserPassword = query.FieldByName("Password").AsString();
      myclass->ServiceLoggedIn = true;
    }
  });
  if (!myclass->ServiceLoggedIn) {
    Log("Sarvelion account not logged in. Showing log in window.");
    auto* login = new TLoginWindow(this);
    login->setAttribute(Qt::WA_DeleteOnClose);
    login->Fill(myclass->UserId.Get(), myclass->UserPassword.Get());
    ui::ShowModal(*login);
  }
  activeUser_ = myclass->UserId.Get();
  ActivateAccounts();
  firstShowDone_ = true;
  ShowLogin();
}

void TForm60::CanLoginAccount() {
  const ActiveAccount before = SessionAccount();
  myclass->BrokerAccountFound = false;
  WithDatabase("Failed to read the broker accounts", [] {
    MainDatabaseSession session;
    db::Query query(session.Connection());
    query.SetSQL(statements::kAccountSelectByUser);
    query.BindText("useremail", myclass->UserId.Get());
    for (query.Open(); !query.Eof(); query.Next()) {
      auto text = [&query](const char* column) { return query.FieldByName(column).AsString(); };
      if (!query.FieldByName("isActive").AsBoolean()) {
        myclass->BrokerType = std::string("Quotex");
        myclass->BrokerAccountType = std::string("None");
        continue;
      }
      const std::string broker = text("broker");
      if (broker == "Binary") {
        myclass->BrokerAccountId = text("accountid");
        myclass->BrokerToken = text("token");
        myclass->AccountType = text("accountType");
      } else if (broker == "Quotex") {
        myclass->BrokerAccountId = text("accountid");
        myclass->BrokerToken = text("accountid");
        myclass->BrokerEmail = text("accountEmail");
        myclass->BrokerPassword = text("password");
        myclass->Currency = text("currency");
        myclass->AccountType = text("accountType");
      } else {
        continue;
      }
      myclass->BrokerType = broker;
      myclass->BrokerAccountType = std::string("None");
      myclass->BrokerAccountFound = true;
      break;
    }
  });
  // The first activation at start-up is no switch.
  if (firstShowDone_ && myclass->BrokerAccountFound && SessionAccount() != before) ShowActiveAccountOrders();
  // The UI thread never waits on the network: the query runs on a pool task there.
  if (ui::IsUiThread()) {
    concurrency::RunTask(QueryActiveAccount);
  } else {
    QueryActiveAccount();
  }
}

void TForm60::ClearAndLoadList() {
  if (!ui::IsUiThread()) {
    ui::Synchronize([this] { ClearAndLoadList(); });
    return;
  }
  std::vector<AccountInfo> accounts;
  WithDatabase("Failed to read the broker accounts", [&accounts] {
    MainDatabaseSession session;
    db::Query query(session.Connection());
    // The logged-in user's accounts only: the rows belong to their useremail.
    query.SetSQL(statements::kAccountSelectByUser);
    query.BindText("useremail", myclass->UserId.Get());
    for (query.Open(); !query.Eof(); query.Next()) {
      auto text = [&query](const char* column) { return query.FieldByName(column).AsString(); };
      const std::string broker = text("broker");
      if (broker != "Binary" && broker != "Quotex") continue;
      const std::string brokerAccountType = text("brokeraccounttype");
      myclass->BrokerAccountType = brokerAccountType.empty() ? std::string("None") : brokerAccountType;
      AccountInfo account;
      account.AccountId = text("accountid");
      account.Id = static_cast<int32_t>(query.FieldByName("id").AsInteger());
      account.AccountType = text("accountType");
      account.Broker = broker;
      if (broker == "Quotex") {
        account.AccountEmail = text("accountEmail");
        account.Password = text("password");
      }
      accounts.push_back(std::move(account));
    }
  });
  myclass->Accounts = accounts;

  ListView1->clear();
  int widestRow = 0;
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    const AccountInfo& account = accounts[i];
    auto* item = new QListWidgetItem(ListView1);
    item->setData(Qt::UserRole, account.Id);
    item->setText(QString::fromStdString(account.AccountId));
    item->setToolTip(QString::fromStdString(account.AccountType));
    QWidget* row = AccountItemWidget(account, BrokerLogoImage(account.Broker), ListView1);
    // The text stands in the item widget; the item keeps it for lookups only.
    item->setForeground(Qt::transparent);
    item->setSizeHint(row->sizeHint());
    widestRow = std::max(widestRow, row->minimumSizeHint().width());
    ListView1->setItemWidget(item, row);
    auto* login = row->findChild<QPushButton*>(QStringLiteral("AccountLoginButton"));
    QObject::connect(login, &QPushButton::clicked, this, [this, item] { LoginClick(ListView1->row(item)); });
  }
  // The pane is never narrower than its widest row, the whole account id beside its Login button,
  // with room for the scroll bar that a long list shows.
  ListView1->setMinimumWidth(widestRow + 2 * ListView1->frameWidth() +
                             ListView1->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

void TForm60::InitializeAccount() {
  const std::string broker = myclass->BrokerType.Get();
  const bool noChart = myclass->Charts.With([](std::vector<ChartEx*>& charts) { return charts.empty(); });
  if (!noChart || (broker != "Binary" && broker != "Quotex")) return;
  NewChar(true, true, "EURUSD", broker == "Binary" ? "frxEURUSD" : "EURUSD", "NSE", broker, 300, "", 5,
          0.00001, 0, "RGB(0, 128, 128)", "RGB(255, 99, 71)", false, true, 2.0, true);
}

void TForm60::ShowLogin() {
  if (myclass->BrokerAccountFound) return;
  // One at a time: a login may come while the first show's is still open.
  if (addAccountWindow_ && addAccountWindow_->isVisible()) return;
  Log("Broker account not found please login broker account. Showing log in window.");
  auto* window = new TForm65(this);
  addAccountWindow_ = window;
  window->setAttribute(Qt::WA_DeleteOnClose);
  SetAddAccountCallbacks(*window);
  ui::ShowModal(*window);
}

void TForm60::SetAddAccountCallbacks(TForm65& window) {
  window.ChangePanelTypeCallback = ChangePanelType1;
  window.LoadTimeFramesCallback = LoadTimeFrames1;
  window.LoadChartBasedOnBrokerTypeCallback = LoadChartBasedOnBrokerType1;
  window.SetChartToTimeFrameCallback = SetChartToTimeFrame1;
  window.InitializeAccountCallback = InitializeAccount1;
  window.ClearAndLoadListCallback = ClearAndLoadList1;
  window.CanLoginAccountCallback = CanLoginAccount1;
}

void TForm60::ChangePanelType() {
  if (myclass->BrokerType == std::string("Binary") && RiseFallPanel) RiseFallPanel->show();
}

void TForm60::InitializeBroker(const std::shared_ptr<BrokerSession>& session) {
  // Its requests wait for replies that the feed dispatches on the UI thread.
  if (ui::IsUiThread()) {
    concurrency::RunTask([session] {
      if (Form60) Form60->InitializeBroker(session);
    });
    return;
  }
  // A step that failed ends the sequence; so do the end of the connection it runs for and the
  // supervisor stopping at exit.
  auto succeeded = [&session](const std::shared_ptr<Result>& step) {
    return step && step->Success && session && !session->Ended() && !(timer && timer->StopRequested);
  };
  const std::string broker = myclass->BrokerType.Get();
  if (broker == "Binary") {
    if (!succeeded(DerivCon->Authorize())) return;
    DerivCon->TransactionStream();
    if (!succeeded(DerivCon->ActiveSymbols())) return;
    if (!succeeded(DerivCon->TradingDurations())) return;
    if (!succeeded(DerivCon->TradingTimes())) return;
    // Buys sent on an earlier connection (or before a kill) that were never answered: the broker
    // says what they bought, now that the symbols name its contracts and its sales are followed.
    // On its own task: it waits for the service's order lists, which the charts and the panel
    // must not wait for.
    concurrency::RunTask([session] { LookUpUnansweredDerivBuys(session); });
    const ChartListUse use;
    const std::vector<ChartEx*> charts = myclass->Charts.Get();
    for (ChartEx* chart : charts) chart->LoadChart();
  } else if (broker != "Quotex") {
    return;
  }
  ui::Synchronize([] {
    if (Form60) Form60->SendOrderGridInitilize();
  });
}

void TForm60::ConnectBroker() {
  if (ui::IsUiThread()) {
    concurrency::RunTask(OpenBrokerSession);
    return;
  }
  OpenBrokerSession();
}

void TForm60::LoginClick(int index) {
  const std::vector<AccountInfo> accounts = myclass->Accounts.Get();
  if (index < 0 || static_cast<std::size_t>(index) >= accounts.size()) return;
  const AccountInfo chosen = accounts[static_cast<std::size_t>(index)];
  const bool changed = !(myclass->BrokerAccountFound && chosen.AccountId == myclass->BrokerAccountId.Get() &&
                         chosen.AccountType == myclass->AccountType.Get());
  // Only the logged-in user's rows change: another user's active account stays theirs.
  const std::string user = myclass->UserId.Get();
  const bool stored = WithDatabase("Failed to activate the broker account", [&chosen, &user] {
    MainDatabaseSession session;
    db::Transaction transaction(session.Connection());
    session.Connection().Execute(statements::kAccountClearActive, {{"useremail", user}});
    session.Connection().Execute(statements::kAccountActivate,
                                 {{"id", db::Value(int64_t{chosen.Id})}, {"useremail", user}});
    transaction.Commit();
  });
  if (!stored) return;
  // Login on an account whose PIN box the trader cancelled asks for the PIN again.
  const bool pinAskedAgain = chosen.Broker == "Quotex" && clientBroker->AskForPinAgain(chosen.AccountEmail);
  CanLoginAccount();
  // The sessions of the account that was active end, off the UI thread (a socket close may wait
  // for its peer), and the chosen one's opens right after, as an add opens it; so does the
  // session of the active account that waited for its PIN.
  if (changed) {
    SwitchBrokerSession();
  } else if (pinAskedAgain) {
    concurrency::RunTask(OpenBrokerSession);
  }
  ReloadBrokerPanels();
}

void TForm60::ReloadBrokerPanels() {
  ChangePanelType();
  LoadTimeFrames();
  LoadChartBasedOnBrokerType();
  SetChartToTimeFrame();
  InitializeAccount();
}

void TForm60::DeleteAccount() {
  QListWidgetItem* item = ListView1->currentItem();
  if (!item || !item->isSelected()) return;
  const int64_t id = item->data(Qt::UserRole).toLongLong();
  bool wasActive = false;
  // The list holds the logged-in user's rows only, and only such a row is deleted.
  const std::string user = myclass->UserId.Get();
  const bool deleted = WithDatabase("Failed to delete the broker account", [id, &user, &wasActive] {
    MainDatabaseSession session;
    db::Query query(session.Connection());
    query.SetSQL(statements::kAccountSelectByUser);
    query.BindText("useremail", user);
    for (query.Open(); !query.Eof(); query.Next())
      if (query.FieldByName("id").AsInteger() == id) wasActive = query.FieldByName("isActive").AsBoolean();
    query.Close();
    session.Connection().Execute(statements::kAccountDeleteById,
                                 {{"id", db::Value(id)}, {"useremail", user}});
  });
  if (!deleted) return;
  // With the active account gone its session ends, and the supervisor leaves the broker alone
  // until another is chosen.
  if (wasActive) {
    ForgetActiveAccount();
    EndBrokerSession();
  }
  Log("Account deleted succesfully. With Id: " + std::to_string(id));
  ClearAndLoadList();
}

void TForm60::AddAccountButtonClick() {
  TForm65* window = Form65;
  if (!window) {
    window = new TForm65(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
  }
  SetAddAccountCallbacks(*window);
  ui::ShowModal(*window);
}

void ChangePanelType1() {
  if (Form60) Form60->ChangePanelType();
}
void LoadTimeFrames1() {
  if (Form60) Form60->LoadTimeFrames();
}
void LoadChartBasedOnBrokerType1() {
  if (Form60) Form60->LoadChartBasedOnBrokerType();
}
void SetChartToTimeFrame1() {
  if (Form60) Form60->SetChartToTimeFrame();
}
void InitializeAccount1() {
  if (Form60) Form60->InitializeAccount();
}
void ClearAndLoadList1() {
  if (Form60) Form60->ClearAndLoadList();
}
void CanLoginAccount1() {
  if (Form60) Form60->CanLoginAccount();
}
void ConnectBroker1() {
  if (Form60) Form60->ConnectBroker();
}
