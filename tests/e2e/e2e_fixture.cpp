// The roads every end-to-end test takes through the windows: the service login and the two ways
// of adding a broker account.
#include <QComboBox>
#include <QLabel>
#include <QPointer>

#include "core/symbol_view_model.h"
#include "e2e_fixture.h"
#include "terminal/add_account_window.h"
#include "terminal/deriv_trade_panel.h"
#include "terminal/login_window.h"
#include "terminal/pin_box.h"
#include "terminal/quotex_trade_panel.h"
#include "terminal/tab_strip.h"

namespace testsupport {

// Types the fixed service credentials and presses the login button, then waits twice: first for
// the login window to hide or be destroyed, then for the service connection to report itself
// authorized.
void EndToEndTest::LogInThroughTheLoginWindow() {
  // The window is released once it closes.
  QPointer<TLoginWindow> login = Visible<TLoginWindow>("LoginWindow");
  ASSERT_FALSE(login.isNull()) << "no login window";
  TypeInto(login->Edit1, QStringLiteral("user@example.com"));
  TypeInto(login->Edit2, QStringLiteral("service-secret"));
  Click(login->Button1);
  // The window may be deleted while the wait runs, so isNull is tested before isVisible is read
  // through the pointer.
  ASSERT_TRUE(PumpUntil([&login] { return login.isNull() || !login->isVisible(); }, std::chrono::seconds(15)))
      << login->StatusLabel->text().toStdString();
  // The supervisor opens the service socket once the service accepted the login.
  ASSERT_TRUE(PumpUntil([] { return ServerCon->Authorized.load(); }, std::chrono::seconds(15)));
}

// Walks the Accounts rows in order and clicks the login button of the first row whose
// AccountIdLabel text equals accountId; when no row matches, it records a non-fatal failure and
// clicks nothing.
void EndToEndTest::LoginOn(const std::string& accountId) {
  for (int row = 0; row < Form60->ListView1->count(); ++row) {
    QWidget* item = Form60->ListView1->itemWidget(Form60->ListView1->item(row));
    // Rows without an item widget or an id label are skipped rather than treated as a mismatch.
    auto* id = item ? item->findChild<QLabel*>(QStringLiteral("AccountIdLabel")) : nullptr;
    if (id && id->text().toStdString() == accountId) {
      Click(item->findChild<QPushButton*>(QStringLiteral("AccountLoginButton")));
      return;
    }
  }
  ADD_FAILURE() << "no account " << accountId << " in the Accounts list";
}

// Switches the add-account window to its Deriv tab before typing, because Edit1 and Button1 belong
// to that tab's form.
void EndToEndTest::AddDerivAccount(const std::string& token) {
  TForm65* add = AddAccountWindow();
  ASSERT_NE(add, nullptr) << "no add-account window";
  add->S->setCurrentWidget(add->DerivTab);
  TypeInto(add->Edit1, QString::fromStdString(token));
  Click(add->Button1);
  ASSERT_TRUE(PumpUntil([] { return Logged("Account added successfully"); }, std::chrono::seconds(20)));
  // The check ran on a connection of its own; the session of the new account opens at once.
  ASSERT_TRUE(PumpUntil(
      [] {
        // The account id is fixed here, so this wait succeeds only for a token whose session logs
        // in as VRTC1234567; any other account fails after 20 s.
        return CountLogged("Deriv broker logged in successfully account id: VRTC1234567") >= 1 &&
               myclass->BrokerConnected;
      },
      std::chrono::seconds(20)));
}

// A fatal assertion inside a helper returns only from that helper, so the later steps still run;
// callers check HasFatalFailure afterwards.
void EndToEndTest::StartOnDerivWithAStake() {
  StartTerminal();
  LogInThroughTheLoginWindow();
  AddDerivAccount("good-token");
  ASSERT_TRUE(PumpUntil([] { return Form60->RiseFallPanel->isVisible(); }));
  TypeInto(Form60->RiseFallPanel->Edit1, QStringLiteral("10"));
}

void EndToEndTest::StartReadyForAQuotexOrder(const QString& amount) {
  // The fake is given this PIN and password before the start, so it accepts exactly what
  // AddQuotexAccount types.
  quotex_->Configure({{"pin", "246810"}, {"password", "secret"}});
  StartTerminal();
  LogInThroughTheLoginWindow();
  AddQuotexAccount();
  QComboBox* expiry = Form60->QuotexPanel->ComboBox1;
  // The amount is typed only once the expiry list has entries, when the panel is ready to price.
  ASSERT_TRUE(PumpUntil([expiry] { return expiry->count() > 0; }));
  TypeInto(Form60->QuotexPanel->Edit1, amount);
}

void EndToEndTest::AddQuotexAccount() {
  TForm65* add = AddAccountWindow();
  ASSERT_NE(add, nullptr) << "no add-account window";
  add->S->setCurrentWidget(add->QuotexTab);
  TypeInto(add->QuotexEmailEdit, QStringLiteral("trader@example.com"));
  TypeInto(add->QuotexPasswordEdit, QStringLiteral("secret"));
  // The PIN box opens while the add waits for its answer; the user answers it once it shows.
  bool pinAsked = false;
  // The watcher is registered before the click, because the PIN box can open inside the click's
  // own modal loop, where only event-loop code reaches it.
  WhenVisible("Form75", [&pinAsked](QWidget& box) {
    pinAsked = true;
    auto& pin = dynamic_cast<TForm75&>(box);
    TypeInto(pin.Edit1, QStringLiteral("246810"));
    Click(pin.Button2);  // "OK"
  });
  Click(add->Button2);
  ASSERT_TRUE(
      PumpUntil([] { return CountLogged("Account added successfully") == 2; }, std::chrono::seconds(30)));
  EXPECT_TRUE(pinAsked);
  ASSERT_TRUE(PumpUntil([] { return myclass->BrokerConnected && myclass->BrokerType.Get() == "Quotex"; },
                        std::chrono::seconds(30)));
}

TForm65* EndToEndTest::AddAccountWindow() {
  // The first start already shows this window; otherwise the Add button opens it, and null comes
  // back if it still does not show.
  if (auto* shown = Visible<TForm65>("Form65")) return shown;
  Click(Form60->AddAccountButton);
  return Visible<TForm65>("Form65");
}

void EndToEndTest::OpenChartFromPicker(const std::string& code) {
  ASSERT_TRUE(
      PumpUntil([&code] { return SymbolCollection->Name(code).has_value(); }, std::chrono::seconds(15)));
  const std::size_t charts = Form60->SharedCharts.Size();
  // The "+" button's x position comes from the same slot layout the tab strip uses, so the click
  // lands at its centre.
  const StripSlots slots =
      SlotsOf(Form60->TabHeader1->width(), Form60->ButtonWidth, Form60->GetTotalTabsWidth());
  QTest::mouseClick(Form60->TabHeader1, Qt::LeftButton, {},
                    QPoint(slots.Plus + Form60->ButtonWidth / 2, Form60->TabHeader1->height() / 2));
  ASSERT_TRUE(PumpUntil([] { return Form60->SymbolGrid->isVisible(); }));
  const auto rows = SymbolCollection->ToList();
  int row = -1;
  // The scan keeps the last matching row index; -1 means the picker does not list the code.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].Symbol == code) row = static_cast<int>(i);
  ASSERT_GE(row, 0);
  // Rows of 25 pixels under a 25-pixel header.
  QTest::mouseClick(Form60->SymbolGrid, Qt::LeftButton, {}, QPoint(20, 25 + row * 25 + 12));
  ASSERT_TRUE(PumpUntil([charts] { return Form60->SharedCharts.Size() == charts + 1; }));
}

}  // namespace testsupport
