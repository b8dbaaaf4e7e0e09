// The service login window: stores the login and signs in to the Sarvelion service on a pool task.
#include "terminal/login_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "concurrency/pool.h"
#include "core/database_statements.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/static.h"
#include "service/service_rest_client.h"
#include "terminal/main_window.h"
#include "terminal/version.h"
#include "ui/dialogs.h"
#include "ui/dispatch.h"

TLoginWindow* LoginWindow = nullptr;

namespace {

QLabel* CentredLabel(const char* name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// Makes the login the only stored one; empty when stored, else why not (logged as well).
std::string StoreLogin(const std::string& userId, const std::string& password) {
  try {
    MainDatabaseSession session;
    db::Transaction transaction(session.Connection());
    session.Connection().Execute(statements::kLoginDeleteAll);
    session.Connection().Execute(statements::kLoginInsert, {{"UserId", userId}, {"Password", password}});
    transaction.Commit();
    return {};
  } catch (const std::exception& error) {
    const std::string failure = std::string("Failed to store the login: ") + error.what();
    GundraLog->WriteLine("Sarvelion", failure);
    return failure;
  }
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
  // A reason that names a library and the loader's message is long: it wraps, the window stays.
  StatusLabel->setWordWrap(true);
  layout->addWidget(StatusLabel);
  layout->addStretch(1);
  VersionLabel = CentredLabel("VersionLabel",
                              QStringLiteral("Version %1").arg(QLatin1String(kProgramVersion)), Client());
  layout->addWidget(VersionLabel);

  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // Return in either edit logs in as the button does (nothing while a login runs).
  for (QLineEdit* edit : {Edit1, Edit2})
    QObject::connect(edit, &QLineEdit::returnPressed, Button1, &QPushButton::click);
  SetEscapeAction([this] { close(); });
}

void TLoginWindow::Fill(const std::string& email, const std::string& password) {
  Edit1->setText(QString::fromStdString(email));
  Edit2->setText(QString::fromStdString(password));
}

void TLoginWindow::Button1Click() {
  if (!Button1->isEnabled()) return;
  Button1->setEnabled(false);
  StatusLabel->clear();
  // Spaces around a pasted address are no part of it.
  const std::string userId = Edit1->text().trimmed().toStdString();
  const std::string password = Edit2->text().toStdString();
  // The earlier login stays whole (the session's login, the logged-in flag, the sessions) until
  // the service accepted this one; a refused one gives the header its earlier text back.
  const std::string earlierHeader = myclass->LoginButton ? myclass->LoginButton->Text() : std::string();
  SetLoginButton(FirstTwoCharacters(userId));

  QPointer<TLoginWindow> self(this);
  concurrency::RunTask([self, userId, password, earlierHeader] {
    // Only a login the service accepted is stored, so a wrong one is asked for again at the next
    // start rather than tried in silence.
    std::string storeFailure;
    std::string failure;
    const bool accepted = client->AuthorizeAs(
        userId, password, [&] { storeFailure = StoreLogin(userId, password); }, &failure);
    if (accepted) GundraLog->WriteLine("Sarvelion", "Sarvelion account logged in successfully");
    ui::Synchronize(
        [self, accepted, userId, password, earlierHeader, reason = accepted ? storeFailure : failure] {
          if (accepted) {
            if (Form60) Form60->ServiceLoginAccepted(userId, password);
          } else {
            SetLoginButton(earlierHeader);
          }
          if (!self) {
            // Closed while the service was asked: a login that is not kept is still said.
            if (accepted && !reason.empty()) ui::ShowMessage(reason);
            return;
          }
          self->Button1->setEnabled(true);
          if (accepted && reason.empty()) {
            self->close();
          } else {
            self->StatusLabel->setText(QString::fromStdString(reason));
          }
        });
  });
}
