// The options window: loading, the enabled-state rules and the save.
#include "terminal/option_window.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <exception>
#include <optional>

#include "core/logger.h"
#include "core/options_store.h"
#include "core/static.h"
#include "text/number_format.h"
#include "ui/dialogs.h"

// Null until a window is created and assigned to it; nothing in this file sets it.
TOptionWindow* OptionWindow = nullptr;

namespace {

// Sets the object name and hands back the same pointer with its own type, so a control can be
// created, named and stored in one expression.
template <class Control>
Control* Named(Control* control, const char* name) {
  control->setObjectName(QString::fromLatin1(name));
  return control;
}

// An amount edit's text as a finite number, written with a point.
std::optional<double> Amount(const QLineEdit* edit) {
  bool ok = false;
  const double value = edit->text().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A panel with a label over an edit.
QWidget* AmountPanel(const char* name, const char* label, QLineEdit*& edit, const char* editName,
                     QWidget* parent) {
  // The edit comes back through the reference, so the caller's member is set before the
  // constructor applies the rules. The left margin of 24 places the label and edit under their
  // radio button.
  auto* panel = Named(new QWidget(parent), name);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(24, 0, 0, 0);
  layout->addWidget(new QLabel(QString::fromLatin1(label), panel));
  edit = Named(new QLineEdit(panel), editName);
  layout->addWidget(edit);
  return panel;
}

}  // namespace

// The window is built with the copy options off, and Load puts in the session's values afterwards.
TOptionWindow::TOptionWindow(QWidget* owner) : ui::FormBase("Options", 500, 500, owner) {
  setObjectName(QStringLiteral("OptionWindow"));
  auto* layout = new QVBoxLayout(Client());
  layout->setContentsMargins(12, 12, 12, 12);
  TabControl1 = Named(new QTabWidget(Client()), "TabControl1");
  // A stretch factor of 1 gives the tabs all spare height, and the footer keeps its natural size.
  layout->addWidget(TabControl1, 1);

  auto* general = new QWidget(TabControl1);
  auto* generalLayout = new QVBoxLayout(general);
  AutoTradingEnabled =
      Named(new QCheckBox(QStringLiteral("Auto Trading Enabled"), general), "AutoTradingEnabled");
  DesktopNotificationsEnabled = Named(new QCheckBox(QStringLiteral("Desktop Notifications Enabled"), general),
                                      "DesktopNotificationsEnabled");
  SoundEnabled = Named(new QCheckBox(QStringLiteral("Sound Enabled"), general), "SoundEnabled");
  for (QWidget* w : {AutoTradingEnabled, DesktopNotificationsEnabled, SoundEnabled})
    generalLayout->addWidget(w);
  generalLayout->addStretch(1);
  TabControl1->addTab(general, QStringLiteral("General"));

  auto* copy = new QWidget(TabControl1);
  auto* copyLayout = new QVBoxLayout(copy);
  CopyTradingEnabled =
      Named(new QCheckBox(QStringLiteral("Copy Trading Enabled"), copy), "CopyTradingEnabled");
  TradeAmountFromPublisher =
      Named(new QCheckBox(QStringLiteral("Trade Amount From Publisher"), copy), "TradeAmountFromPublisher");
  // These defaults matter only before Load. With copy trading unchecked, ApplyCopyRule disables
  // the own-amount controls whatever is checked here.
  TradeAmountFromPublisher->setChecked(true);
  // Both radio buttons share the parent copy and are auto-exclusive, so checking one unchecks the
  // other.
  OwnFixedCopyEnabled = Named(new QRadioButton(QStringLiteral("Fixed"), copy), "OwnFixedCopyEnabled");
  OwnFixedCopyEnabled->setChecked(true);
  OwnPercentageCopyEnabled =
      Named(new QRadioButton(QStringLiteral("Percentage"), copy), "OwnPercentageCopyEnabled");
  OwnFixedCopyPanelEnabled =
      AmountPanel("OwnFixedCopyPanelEnabled", "Trade Amount", OwnFixedCopyAmount, "OwnFixedCopyAmount", copy);
  OwnPercentageCopyPanelEnabled = AmountPanel("OwnPercentageCopyPanelEnabled", "Trade Amount Percent",
                                              OwnPercentageCopyAmount, "OwnPercentageCopyAmount", copy);
  // The casts give the initializer list a single element type, QWidget*.
  for (QWidget* w :
       {static_cast<QWidget*>(CopyTradingEnabled), static_cast<QWidget*>(TradeAmountFromPublisher),
        static_cast<QWidget*>(OwnFixedCopyEnabled), OwnFixedCopyPanelEnabled,
        static_cast<QWidget*>(OwnPercentageCopyEnabled), OwnPercentageCopyPanelEnabled})
    copyLayout->addWidget(w);
  copyLayout->addStretch(1);
  TabControl1->addTab(copy, QStringLiteral("Copy"));

  auto* email = new QWidget(TabControl1);
  auto* emailLayout = new QVBoxLayout(email);
  EmailNotifcaitonEnabled =
      Named(new QCheckBox(QStringLiteral("Email Notifications Enabled"), email), "EmailNotifcaitonEnabled");
  emailLayout->addWidget(EmailNotifcaitonEnabled);
  EmailNotifcaitonPanelEnabled =
      Named(new QGroupBox(QStringLiteral("SMTP Server Settings"), email), "EmailNotifcaitonPanelEnabled");
  auto* form = new QFormLayout(EmailNotifcaitonPanelEnabled);
  To = Named(new QLineEdit(EmailNotifcaitonPanelEnabled), "To");
  ServerAddress = Named(new QLineEdit(EmailNotifcaitonPanelEnabled), "ServerAddress");
  Email = Named(new QLineEdit(EmailNotifcaitonPanelEnabled), "Email");
  Password = Named(new QLineEdit(EmailNotifcaitonPanelEnabled), "Password");
  Password->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("To"), To);
  form->addRow(QStringLiteral("Server Address"), ServerAddress);
  form->addRow(QStringLiteral("Email"), Email);
  form->addRow(QStringLiteral("Password"), Password);
  TestEmail = Named(new QPushButton(QStringLiteral("Test"), EmailNotifcaitonPanelEnabled), "TestEmail");
  form->addRow(QString(), TestEmail);
  emailLayout->addWidget(EmailNotifcaitonPanelEnabled);
  emailLayout->addStretch(1);
  TabControl1->addTab(email, QStringLiteral("Email"));

  // The footer has no parent. It is owned once addLayout at the end of this block adds it to the
  // main layout.
  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  OkButton = Named(new QPushButton(QStringLiteral("OK"), Client()), "OkButton");
  Button1 = Named(new QPushButton(QStringLiteral("Cancel"), Client()), "Button1");
  footer->addWidget(OkButton);
  footer->addWidget(Button1);
  layout->addLayout(footer);

  // The design states before Load: the copy amounts and the e-mail settings cannot be used.
  ApplyCopyRule();
  ApplyEmailRule();

  // The handlers are connected after the first rule pass, so Load's setChecked calls also run
  // them.
  QObject::connect(CopyTradingEnabled, &QCheckBox::toggled, this, [this] { CopyTradingEnabledChange(); });
  QObject::connect(TradeAmountFromPublisher, &QCheckBox::toggled, this,
                   [this] { TradeAmountFromPublisherChange(); });
  // toggled fires for the button turning off as well as the one turning on. Each handler acts only
  // for the checked one.
  QObject::connect(OwnFixedCopyEnabled, &QRadioButton::toggled, this,
                   [this] { OwnFixedCopyEnabledChange(); });
  QObject::connect(OwnPercentageCopyEnabled, &QRadioButton::toggled, this,
                   [this] { OwnPercentageCopyEnabledChange(); });
  QObject::connect(EmailNotifcaitonEnabled, &QCheckBox::toggled, this,
                   [this] { EmailNotifcaitonEnabledChange(); });
  QObject::connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
  // Cancel closes without copying anything into the session.
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { close(); });
  // Escape leaves the options as they were, as Cancel does.
  SetEscapeAction([this] { close(); });
}

// Trace: with copy on, publisher unchecked and Percentage checked, own is true and percentage is
// true. Only the percentage panel and edit are enabled. Turning copy off disables the publisher
// box, so own turns false whatever its check says.
void TOptionWindow::ApplyCopyRule() {
  TradeAmountFromPublisher->setEnabled(CopyTradingEnabled->isChecked());
  const bool own = CopyTradingEnabled->isChecked() && TradeAmountFromPublisher->isEnabled() &&
                   !TradeAmountFromPublisher->isChecked();
  OwnFixedCopyEnabled->setEnabled(own);
  OwnPercentageCopyEnabled->setEnabled(own);
  const bool percentage = own && OwnPercentageCopyEnabled->isChecked();
  // Fixed is the fallback: if neither radio button is checked while own is true, the fixed
  // controls are enabled.
  const bool fixed = own && !percentage;
  OwnFixedCopyPanelEnabled->setEnabled(fixed);
  OwnFixedCopyAmount->setEnabled(fixed);
  OwnPercentageCopyPanelEnabled->setEnabled(percentage);
  OwnPercentageCopyAmount->setEnabled(percentage);
}

// The box and each field inside it get the same state, so all five follow the e-mail check box
// together.
void TOptionWindow::ApplyEmailRule() {
  const bool enabled = EmailNotifcaitonEnabled->isChecked();
  EmailNotifcaitonPanelEnabled->setEnabled(enabled);
  for (QWidget* w :
       {static_cast<QWidget*>(To), static_cast<QWidget*>(ServerAddress), static_cast<QWidget*>(Email),
        static_cast<QWidget*>(Password), static_cast<QWidget*>(TestEmail)})
    w->setEnabled(enabled);
}

void TOptionWindow::CopyTradingEnabledChange() {
  ApplyCopyRule();
}

void TOptionWindow::TradeAmountFromPublisherChange() {
  ApplyCopyRule();
}

// This handler does not look at the copy or publisher check boxes. The disabled radio buttons
// cannot be clicked, and Load ends with ApplyCopyRule.
void TOptionWindow::OwnFixedCopyEnabledChange() {
  if (!OwnFixedCopyEnabled->isChecked()) return;
  OwnFixedCopyPanelEnabled->setEnabled(true);
  OwnFixedCopyAmount->setEnabled(true);
  OwnPercentageCopyPanelEnabled->setEnabled(false);
  OwnPercentageCopyAmount->setEnabled(false);
}

void TOptionWindow::OwnPercentageCopyEnabledChange() {
  if (!OwnPercentageCopyEnabled->isChecked()) return;
  OwnPercentageCopyPanelEnabled->setEnabled(true);
  OwnPercentageCopyAmount->setEnabled(true);
  OwnFixedCopyPanelEnabled->setEnabled(false);
  OwnFixedCopyAmount->setEnabled(false);
}

void TOptionWindow::EmailNotifcaitonEnabledChange() {
  ApplyEmailRule();
}

// The setChecked calls below fire the change handlers one by one. The two rule calls at the end
// settle the enabled states from all controls together.
void TOptionWindow::Load() {
  AutoTradingEnabled->setChecked(myclass->AutoTradingEnabled);
  DesktopNotificationsEnabled->setChecked(myclass->DesktopNotificationEnabled);
  SoundEnabled->setChecked(myclass->SoundEnabled);
  CopyTradingEnabled->setChecked(myclass->CopyTradingEnabled);
  TradeAmountFromPublisher->setChecked(myclass->SourcePublisher);
  // The session holds only a fixed-or-not flag, so percentage is chosen whenever fixed is off.
  if (myclass->FixedAmountEnabled) {
    OwnFixedCopyEnabled->setChecked(true);
  } else {
    OwnPercentageCopyEnabled->setChecked(true);
  }
  // The amounts are written back through FormatGeneral, and Amount must parse that text again when
  // OK is pressed.
  OwnFixedCopyAmount->setText(QString::fromStdString(text::FormatGeneral(myclass->FixedAmount)));
  OwnPercentageCopyAmount->setText(QString::fromStdString(text::FormatGeneral(myclass->PercentageAmount)));
  EmailNotifcaitonEnabled->setChecked(myclass->EmailEnabled);
  To->setText(QString::fromStdString(myclass->To1.Get()));
  ServerAddress->setText(QString::fromStdString(myclass->ServerAddress.Get()));
  Email->setText(QString::fromStdString(myclass->UserEmail.Get()));
  Password->setText(QString::fromStdString(myclass->Password1.Get()));
  ApplyCopyRule();
  ApplyEmailRule();
}

// Both amounts are checked even when their edits are disabled. A bad text in a hidden choice still
// blocks the save.
void TOptionWindow::OkButtonClick() {
  const std::optional<double> fixedAmount = Amount(OwnFixedCopyAmount);
  const std::optional<double> percentageAmount = Amount(OwnPercentageCopyAmount);
  // Example: fixed "abc" and percentage "5" shows the trade-amount message. The window stays open
  // and the session is unchanged. When both are bad, the fixed message wins.
  if (!fixedAmount || !percentageAmount) {
    ui::ShowMessage(!fixedAmount ? "The trade amount is not a number"
                                 : "The trade amount percent is not a number");
    return;
  }
  const auto log = [](const std::string& message) { GundraLog->WriteLine("Sarvelion", message); };
  // The comparisons must come before the assignments below, so only switches that really changed
  // are logged.
  if (myclass->AutoTradingEnabled != AutoTradingEnabled->isChecked())
    log(AutoTradingEnabled->isChecked() ? "Global auto trading enabled" : "Global auto trading disabled");
  if (myclass->DesktopNotificationEnabled != DesktopNotificationsEnabled->isChecked())
    log(DesktopNotificationsEnabled->isChecked() ? "Desktop notifcation enabled"
                                                 : "Desktop notifcation disabled");

  myclass->AutoTradingEnabled = AutoTradingEnabled->isChecked();
  myclass->DesktopNotificationEnabled = DesktopNotificationsEnabled->isChecked();
  myclass->SoundEnabled = SoundEnabled->isChecked();
  myclass->CopyTradingEnabled = CopyTradingEnabled->isChecked();
  myclass->SourcePublisher = TradeAmountFromPublisher->isChecked();
  // Percentage mode is stored as the complement of this flag.
  myclass->FixedAmountEnabled = OwnFixedCopyEnabled->isChecked();
  myclass->FixedAmount = *fixedAmount;
  myclass->PercentageAmount = *percentageAmount;
  myclass->EmailEnabled = EmailNotifcaitonEnabled->isChecked();
  myclass->To1 = To->text().toStdString();
  myclass->ServerAddress = ServerAddress->text().toStdString();
  myclass->UserEmail = Email->text().toStdString();
  myclass->Password1 = Password->text().toStdString();
  // A missing database throws into the same handler as a failed write, so both give one log line
  // and one message.
  try {
    if (!myclass->Database) throw std::runtime_error("the database is not open");
    WriteOptions(*myclass->Database, *myclass);
  } catch (const std::exception& error) {
    // The session holds the new options; the tables keep the ones they had.
    log(std::string("Failed to save the options: ") + error.what());
    ui::ShowMessage(std::string("Failed to save the options: ") + error.what());
  }
  // The window closes after a failed save too, and the session keeps the new values.
  close();
}
