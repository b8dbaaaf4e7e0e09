// The roads every end-to-end test takes through the windows: the service login and the two ways
// of adding a broker account.
#include <QLabel>
#include <QPointer>

#include "e2e_fixture.h"
#include "terminal/add_account_window.h"
#include "terminal/login_window.h"
#include "terminal/pin_box.h"

namespace testsupport {

void EndToEndTest::LogInThroughTheLoginWindow() {
  // The window is released once it closes.
  QPointer<TLoginWindow> login = Visible<TLoginWindow>("LoginWindow");
  ASSERT_FALSE(login.isNull()) << "no login window";
  TypeInto(login->Edit1, QStringLiteral("user@example.com"));
  TypeInto(login->Edit2, QStringLiteral("service-secret"));
  Click(login->Button1);
  ASSERT_TRUE(PumpUntil([&login] { return login.isNull() || !login->isVisible(); }, std::chrono::seconds(15)))
      << login->StatusLabel->text().toStdString();
  // The supervisor opens the service socket once the service accepted the login.
  ASSERT_TRUE(PumpUntil([] { return ServerCon->Authorized.load(); }, std::chrono::seconds(15)));
}

void EndToEndTest::AddDerivAccount(const std::string& token) {
  auto* add = Visible<TForm65>("Form65");
  if (!add) {
    Click(Form60->AddAccountButton);
    add = Visible<TForm65>("Form65");
  }
  ASSERT_NE(add, nullptr) << "no add-account window";
  add->S->setCurrentWidget(add->DerivTab);
  TypeInto(add->Edit1, QString::fromStdString(token));
  Click(add->Button1);
  ASSERT_TRUE(PumpUntil([] { return Logged("Account added successfully"); }, std::chrono::seconds(20)));
  // The check's own sign-in first, then the session the supervisor opens for the new account.
  ASSERT_TRUE(PumpUntil(
      [] {
        return CountLogged("Deriv broker logged in successfully account id: VRTC1234567") >= 2 &&
               myclass->BrokerConnected;
      },
      std::chrono::seconds(20)));
}

void EndToEndTest::AddQuotexAccount() {
  auto* add = Visible<TForm65>("Form65");
  if (!add) {
    Click(Form60->AddAccountButton);
    add = Visible<TForm65>("Form65");
  }
  ASSERT_NE(add, nullptr) << "no add-account window";
  add->S->setCurrentWidget(add->QuotexTab);
  TypeInto(add->QuotexEmailEdit, QStringLiteral("trader@example.com"));
  TypeInto(add->QuotexPasswordEdit, QStringLiteral("secret"));
  // The PIN box runs its own loop; the user answers it once it shows.
  bool pinAsked = false;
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

}  // namespace testsupport
