// Static: the one session state of the process (myclass), shared by every subsystem.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "concurrency/event.h"
#include "core/guarded.h"
#include "core/records.h"
#include "core/result.h"
#include "ui/controls.h"

class ChartEx;
class BinaryTradingDuration;
namespace db {
class Connection;
class Query;
}  // namespace db
namespace net {
class HttpRequest;
class HttpResponse;
}  // namespace net

// Fields that several threads touch are atomics, Guarded values or locked tables; control
// references are set once by the main window before any other thread reads them.
class Static {
 public:
  Static() = default;
  Static(const Static&) = delete;
  Static& operator=(const Static&) = delete;

  concurrency::Event QuotexReadyEvent;
  LockedMap<uint64_t, std::shared_ptr<Result>> PendingRequests;
  LockedMap<std::string, std::shared_ptr<Result>> PendingHistory;
  Guarded<std::vector<ChartEx*>> Charts;
  Guarded<std::vector<std::string>> CopierCol;
  ui::TextLabel* PriceLabel = nullptr;
  Guarded<std::vector<BinaryTradingDuration*>> TradingDurations;
  Guarded<std::string> CurrentSymbol;
  Guarded<std::string> CurrentSymbolValue;
  Guarded<std::string> CurrentExchange;
  ui::PaintTarget* RiseButton = nullptr;
  ui::PaintTarget* FallButton = nullptr;
  ui::TextLabel* RiseLabel = nullptr;
  ui::TextLabel* FallLabel = nullptr;
  std::atomic<bool> UiReady{false};
  net::HttpRequest* RESTRequest = nullptr;
  net::HttpResponse* RESTResponse = nullptr;
  concurrency::Event ServiceReplyEvent;
  std::atomic<bool> ServiceReplySuccess{false};

  Guarded<std::string> UserId;
  Guarded<std::string> UserPassword;
  Guarded<std::string> BrokerAccountId;
  Guarded<std::string> BrokerToken;
  Guarded<std::string> BrokerEmail;
  Guarded<std::string> BrokerPassword;
  Guarded<std::string> Currency{std::string("USD")};
  Guarded<std::string> SessionToken;
  Guarded<std::string> FeedToken;
  Guarded<std::string> ApiKey;
  Guarded<std::string> BrokerType{std::string("Quotex")};
  Guarded<std::string> BrokerAccountType{std::string("None")};
  Guarded<std::string> AccountType{std::string("Demo")};

  std::atomic<int64_t> LastBrokerMessageTime{0};
  std::atomic<bool> BrokerConnected{false};
  std::atomic<int64_t> QuotexLoginTime{0};
  ui::TextLabel* ConnectionLabel = nullptr;
  db::Connection* Database = nullptr;
  db::Query* Query = nullptr;
  ui::TextLabel* LoginButton = nullptr;
  std::atomic<bool> ServiceLoggedIn{false};
  // The service refused the login ServiceLoggedIn stood for, whenever it came (also after it had
  // accepted it); cleared by the next login the trader types and the service accepts.
  std::atomic<bool> ServiceLoginRefused{false};
  // Whether the session's login (UserId, UserPassword) may go to the service, by the socket or by
  // the REST API: a refused password is not sent again until the trader types one.
  bool MaySendServiceLogin() const { return !ServiceLoginRefused; }
  // Told, on the thread that got the answer, when the service refused the session's login as it
  // was sent (userId, password), by either road; reason is the line the service client logged.
  // The main window installs it.
  using LoginRefusedHook = void (*)(const std::string& userId, const std::string& password,
                                    const std::string& reason);
  std::atomic<LoginRefusedHook> OnServiceLoginRefused{nullptr};
  std::atomic<bool> BrokerAccountFound{false};
  ui::TextLabel* CaptionLabel = nullptr;
  std::atomic<bool> IsPublisher{false};
  Guarded<std::string> PublisherAccountId;
  ui::PaintTarget* OrderGrid = nullptr;
  ui::PaintTarget* DataWindow = nullptr;

  // Options: set by the main window from the option tables before anything reads them.
  std::atomic<bool> AutoTradingEnabled{false};
  std::atomic<bool> DesktopNotificationEnabled{true};
  std::atomic<bool> SoundEnabled{true};
  std::atomic<bool> CopyTradingEnabled{false};
  std::atomic<bool> SourcePublisher{true};
  std::atomic<bool> FixedAmountEnabled{true};
  std::atomic<double> FixedAmount{10};
  std::atomic<double> PercentageAmount{2};
  std::atomic<bool> ConnectorEnabled{false};
  std::atomic<bool> TradeAmountFromConnectorEnabled{true};
  std::atomic<bool> ConnectorFixedAmountEnabled{true};
  std::atomic<double> ConnectorFixedAmount{10};
  std::atomic<double> ConnectorPercentageAmount{2};
  std::atomic<bool> SendOrderAutomatically{false};
  std::atomic<int32_t> MaxStep{5};
  std::atomic<double> Factor{2.0};
  std::atomic<bool> EmailEnabled{false};
  Guarded<std::string> To1;
  Guarded<std::string> ServerAddress;
  Guarded<std::string> UserEmail;
  Guarded<std::string> Password1;

  std::atomic<double> Balance{0};
  Guarded<std::vector<TimeFrameBase*>> TimeFrames;
  Guarded<std::vector<AccountInfo>> Accounts;
};

extern Static* myclass;
