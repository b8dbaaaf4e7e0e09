// The service login window: stores the login and signs in to the Sarvelion service on a pool task.
#include "terminal/login_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <array>
#include <exception>

#include "concurrency/pool.h"
#include "core/database_statements.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/static.h"
#include "service/service_rest_client.h"
#include "terminal/supervisor.h"
#include "terminal/version.h"
#include "ui/dispatch.h"

TLoginWindow* LoginWindow = nullptr;

namespace {

// The service client's own log lines for a login that did not go through.
constexpr std::array<const char*, 3> kLoginFailures = {
    "Sarvelion api invalid login", "Sarvelion api Not found", "Sarvelion api error occured"};

QLabel* CentredLabel(const char* name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// The reason the service client logged for the failed login, among the entries from index from
// on; a general text when it logged none of its known failures. UI thread.
std::string FailureSince(std::size_t from) {
  for (std::size_t i = from; i < GundraLog->Entries.size(); ++i)
    for (const char* failure : kLoginFailures)
      if (GundraLog->Entries[i]->Message == failure) return failure;
  return "Login failed. Please try again";
}

void SetLoginButton(const std::string& text) {
  if (ui::TextLabel* button = myclass->LoginButton) button->SetText(text);
}

}  // namespace

std::string FirstTwoCharacters(const std::string& text) {
  const QString all = QString::fromStdString(text);
  int end = 0;
  for (int taken = 0; taken < 2 && end < all.size(); ++taken)
    end += (all.at(end).isHighSurrogate() && end + 1 < all.size()) ? 2 : 1;
  return all.left(end).toStdString();
}

TLoginWindow::TLoginWindow(QWidget* owner) : ui::FormBase("Login", 500, 404, owner) {
  setObjectName(QStringLiteral("LoginWindow"));
  auto* layout = new QVBoxLayout(Client());
  layout->setContentsMargins(80, 16, 80, 16);
  layout->setSpacing(6);
  Image1 = CentredLabel("Image1", {}, Client());
  Image1->setPixmap(ui::ApplicationIcon().pixmap(48, 48));
  layout->addWidget(Image1);
  Label1 = CentredLabel("Label1", QStringLiteral("Enter Sarvelion account details to login"), Client());
  layout->addWidget(Label1);
  layout->addSpacing(8);
  Label2 = new QLabel(QStringLiteral("Email"), Client());
  Label2->setObjectName(QStringLiteral("Label2"));
  layout->addWidget(Label2);
  Edit1 = new QLineEdit(Client());
  Edit1->setObjectName(QStringLiteral("Edit1"));
  layout->addWidget(Edit1);
  Label3 = new QLabel(QStringLiteral("Password"), Client());
  Label3->setObjectName(QStringLiteral("Label3"));
  layout->addWidget(Label3);
  Edit2 = new QLineEdit(Client());
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setEchoMode(QLineEdit::Password);
  layout->addWidget(Edit2);
  layout->addSpacing(8);
  Button1 = new QPushButton(QStringLiteral("Login"), Client());
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setDefault(true);
  layout->addWidget(Button1);
  StatusLabel = CentredLabel("StatusLabel", {}, Client());
  StatusLabel->setStyleSheet(QStringLiteral("color: #c62828"));
  layout->addWidget(StatusLabel);
  layout->addStretch(1);
  VersionLabel = CentredLabel("VersionLabel",
                              QStringLiteral("Version %1").arg(QLatin1String(kProgramVersion)), Client());
  layout->addWidget(VersionLabel);

  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  QObject::connect(Edit2, &QLineEdit::returnPressed, this, [this] { Button1Click(); });
}

void TLoginWindow::Fill(const std::string& email, const std::string& password) {
  Edit1->setText(QString::fromStdString(email));
  Edit2->setText(QString::fromStdString(password));
}

void TLoginWindow::Button1Click() {
  if (!Button1->isEnabled()) return;
  myclass->ServiceLoggedIn = false;
  SetLoginButton("Login");
  Button1->setEnabled(false);
  StatusLabel->clear();
  const std::string userId = Edit1->text().toStdString();
  const std::string password = Edit2->text().toStdString();
  myclass->UserId = userId;
  myclass->UserPassword = password;
  try {
    MainDatabaseSession session;
    db::Transaction transaction(session.Connection());
    session.Connection().Execute(statements::kLoginDeleteAll);
    session.Connection().Execute(statements::kLoginInsert, {{"UserId", userId}, {"Password", password}});
    transaction.Commit();
  } catch (const std::exception& error) {
    GundraLog->WriteLine("Sarvelion", std::string("Failed to store the login: ") + error.what());
  }
  SetLoginButton(FirstTwoCharacters(userId));

  const std::size_t logMark = GundraLog->Entries.size();
  QPointer<TLoginWindow> self(this);
  concurrency::RunTask([self, logMark] {
    // The account query fills the session's publisher data; it logs in first when needed.
    client->GetAcc(myclass->BrokerAccountId.Get());
    const bool accepted = client->Authorize();
    if (accepted) {
      GundraLog->WriteLine("Sarvelion", "Sarvelion account logged in successfully");
      myclass->ServiceLoggedIn = true;
      // The supervisor keeps the service session from now on.
      if (timer) timer->Resume();
    }
    ui::Synchronize([self, accepted, logMark] {
      if (!self) return;
      self->Button1->setEnabled(true);
      if (accepted) {
        self->close();
      } else {
        self->StatusLabel->setText(QString::fromStdString(FailureSince(logMark)));
      }
    });
  });
}
