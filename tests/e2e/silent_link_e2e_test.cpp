// Links that stay open but say nothing, through the windows: a broker peer or the service whose
// process is stopped (SIGSTOP) keeps its sockets open and neither reads nor writes. The broker is
// shown down, closed and opened again once the peer answers; the service socket is closed and
// connected again while the broker trades; and a broker sign-in that waits holds no service ping.
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <iostream>
#include <memory>

#include "e2e_fixture.h"
#include "terminal/pin_box.h"

namespace testsupport {
namespace {

using SilentLinkEndToEndTest = EndToEndTest;

std::string Status() {
  return Form60->ConnectionLabel1->text().toStdString();
}
std::string Price() {
  return Form60->PriceLabel->text().toStdString();
}
bool ShownLive() {
  return Status() == "Connected" && !Price().empty();
}
bool ShownDown() {
  return Status() == "Disconnected" && Price().empty();
}

// A peer stopped from its making until Wake or the end of the test, whichever comes first.
template <class Peer>
class Frozen {
 public:
  explicit Frozen(Peer& peer) : peer_(&peer), since_(std::chrono::steady_clock::now()) { peer.Freeze(); }
  ~Frozen() { Wake(); }
  Frozen(const Frozen&) = delete;
  Frozen& operator=(const Frozen&) = delete;
  void Wake() {
    if (peer_) peer_->Wake();
    peer_ = nullptr;
    since_ = std::chrono::steady_clock::now();
  }
  // Seconds since the peer was stopped, or since it was woken.
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since_).count();
  }

 private:
  Peer* peer_;
  std::chrono::steady_clock::time_point since_;
};

TEST_F(SilentLinkEndToEndTest, ASilentDerivFeedIsShownDownAndLiveAgainOnceItAnswers) {
  StartTerminal();
  LogInThroughTheLoginWindow();
  AddDerivAccount("good-token");
  ASSERT_TRUE(PumpUntil(ShownLive, std::chrono::seconds(20))) << Status() << " / " << Price();

  const std::size_t frozenAt = GundraLog->Entries.size();
  Frozen frozen(*deriv_);
  ASSERT_TRUE(PumpUntil(ShownDown, std::chrono::seconds(30))) << Status() << " / " << Price();
  std::cout << "Deriv silent: shown down after " << frozen.Seconds() << " s (rounds a fifth)\n";
  EXPECT_TRUE(PumpUntil([] { return Logged("Connection failed with Deriv"); }));
  // The rounds try the frozen peer again meanwhile; nothing of the dead feed shows.
  ASSERT_TRUE(PumpUntil(
      [frozenAt] {
        for (std::size_t e = frozenAt; e < GundraLog->Entries.size(); ++e)
          if (GundraLog->Entries[e]->Message == "Reconnecting to Deriv...") return true;
        return false;
      },
      std::chrono::seconds(30)));
  EXPECT_TRUE(ShownDown()) << Status() << " / " << Price();

  frozen.Wake();
  ASSERT_TRUE(PumpUntil(ShownLive, std::chrono::seconds(30))) << Status() << " / " << Price();
  std::cout << "Deriv silent: live again " << frozen.Seconds() << " s after the peer woke\n";
}

TEST_F(SilentLinkEndToEndTest, ASilentQuotexSocketIsShownDownRefusesUpAndIsLiveAgainOnceItAnswers) {
  StartReadyForAQuotexOrder(QStringLiteral("10"));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PumpUntil(ShownLive, std::chrono::seconds(20))) << Status() << " / " << Price();

  AnswerThePinBox();
  Frozen frozen(*quotex_);
  ASSERT_TRUE(PumpUntil(ShownDown, std::chrono::seconds(30))) << Status() << " / " << Price();
  std::cout << "Quotex silent: shown down after " << frozen.Seconds() << " s (rounds a fifth)\n";
  EXPECT_TRUE(PumpUntil([] { return Logged("Connection failed with Quotex"); }));
  // Up says why and sends nothing.
  Click(Form60->RiseButton);
  EXPECT_EQ(Form60->OrderRefusalLabel->text().toStdString(), "Order not sent: the broker is not connected");
  EXPECT_TRUE(ShownDown()) << Status() << " / " << Price();

  frozen.Wake();
  ASSERT_TRUE(PumpUntil(ShownLive, std::chrono::seconds(30))) << Status() << " / " << Price();
  std::cout << "Quotex silent: live again " << frozen.Seconds() << " s after the peer woke\n";
  EXPECT_TRUE(quotex_->State()["openOrders"].empty());
  EXPECT_EQ(OrderViewModel->GetOrderCount(), 0u);
}

TEST_F(SilentLinkEndToEndTest, ASilentServiceSocketIsConnectedAgainWhileTheBrokerTrades) {
  StartReadyForAQuotexOrder(QStringLiteral("10"));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PumpUntil([] { return ServerCon->LoggedIn.load(); }));
  const std::size_t logins = service_->SocketMessages("authorize").size();

  Frozen frozen(*service_);
  // Three rounds of pings go unanswered: the socket is closed.
  ASSERT_TRUE(PumpUntil([] { return !ServerCon->Connected.load(); }, std::chrono::seconds(30)));
  EXPECT_TRUE(PumpUntil([] { return Logged("Connection failed with Sarvelion"); }));
  std::cout << "Service silent: closed after " << frozen.Seconds() << " s (rounds a fifth)\n";
  // The broker trades meanwhile.
  Click(Form60->RiseButton);
  ASSERT_TRUE(PumpUntil([] { return OrderViewModel->GetOrderCount() == 1; }, std::chrono::seconds(15)));
  const std::string orderId = OrderViewModel->GetOrder(0).OrderId;

  frozen.Wake();
  ASSERT_TRUE(
      PumpUntil([] { return ServerCon->Connected && ServerCon->LoggedIn; }, std::chrono::seconds(40)));
  std::cout << "Service silent: logged in again " << frozen.Seconds() << " s after the peer woke\n";
  EXPECT_GT(service_->SocketMessages("authorize").size(), logins);
  EXPECT_TRUE(
      PumpUntil([&] { return !ReportsOf("addopenorder", orderId).empty(); }, std::chrono::seconds(30)))
      << "the order bought meanwhile was never reported";
}

TEST_F(SilentLinkEndToEndTest, TheServicePingsKeepTheirPaceWhileAQuotexSignInWaits) {
  StartReadyForAQuotexOrder(QStringLiteral("10"));
  if (HasFatalFailure()) return;

  const int unanswered = quotex_->State()["unansweredAuthorizations"].get<int>();
  // The site leaves the next socket authorization unanswered: the sign-in waits its whole time.
  AnswerThePinBox();
  quotex_->Configure({{"silentAuthorization", true}});
  quotex_->DropSockets();
  ASSERT_TRUE(PumpUntil([] { return !myclass->BrokerConnected.load(); }));
  ASSERT_TRUE(PumpUntil([&] { return quotex_->State()["unansweredAuthorizations"] == unanswered + 1; },
                        std::chrono::seconds(30)));
  const std::size_t pings = service_->SocketMessages("ping").size();
  const bool paced = PumpUntil([&] { return service_->SocketMessages("ping").size() >= pings + 3; },
                               std::chrono::seconds(15));
  // Still the same sign-in, waiting.
  const bool signInWaited =
      !myclass->BrokerConnected && quotex_->State()["unansweredAuthorizations"] == unanswered + 1;
  quotex_->Configure({{"silentAuthorization", false}});
  EXPECT_TRUE(paced) << "no service ping while the sign-in waited";
  EXPECT_TRUE(signInWaited);
  EXPECT_TRUE(ServerCon->Connected);
  EXPECT_TRUE(PumpUntil([] { return myclass->BrokerConnected.load(); }, std::chrono::seconds(40)));
}

}  // namespace
}  // namespace testsupport
