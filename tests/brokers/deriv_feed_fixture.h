// Shared set-up of the Deriv feed's tests: the service fixture (data.db, fake service module,
// short waits) plus a Deriv session, fake controls, fake charts behind the chart hooks, empty
// lists, and a broker stand-in whose replies reach WebCon's dispatch on the UI thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "brokers/broker_session.h"
#include "brokers/deriv_broker.h"
#include "brokers/deriv_symbol_lists.h"
#include "brokers/web_socket.h"
#include "core/chart_hooks.h"
#include "core/symbol_view_model.h"
#include "service/service_fixture.h"
#include "support/fake_controls.h"
#include "support/fake_window_controls.h"
#include "ui/dispatch.h"

namespace testsupport {

// An open chart as the chart hooks see it; its address stands for the chart.
struct FakeChart {
  std::string symbolValue;
  int32_t timeFrame = 0;
  std::vector<Ohlc> ticks;
  ChartEx* AsChart() { return reinterpret_cast<ChartEx*>(this); }
  static FakeChart& Of(ChartEx* chart) { return *reinterpret_cast<FakeChart*>(chart); }
};

class DerivFeedTest : public ServiceTest, public testsupport::FakeWindowControls {
 protected:
  using Json = nlohmann::json;
  using Responder = std::function<std::vector<std::string>(const Json& request)>;

  void SetUp() override {
    ServiceTest::SetUp();
    // Every waiting service request gets a successful reply; the order lists name nothing.
    Module().Reset([](const Json& request) -> std::vector<std::string> {
      const std::string type = request.value("Type", request.value("type", ""));
      if (type == "addopenorder" || type == "sendmessagepublisher" || type == "getallcopyorders")
        return {Reply(type, true)};
      if (type == "getopenorder" || type == "gethistoryorder")
        return {Json{{"Type", type}, {"IsSuccess", true}, {"Message", "[]"}}.dump()};
      return {};
    });
    myclass->BrokerType = std::string("Binary");
    myclass->BrokerAccountId = std::string("CR900001");
    myclass->BrokerAccountType = std::string("Demo");
    myclass->PublisherAccountId = std::string("pub-7");
    myclass->CurrentSymbol = std::string();
    myclass->CurrentSymbolValue = std::string();
    myclass->LastBrokerMessageTime = 0;
    // Messages arrive on a connected feed; live prices of a feed that went down are dropped.
    myclass->BrokerConnected = true;
    BindTo(*myclass);
    myclass->Charts = std::vector<ChartEx*>{};
    ClearTradingDurations();
    myclass->PendingRequests.Clear();
    SymbolCollection->Clear();
    ChartHook.ChartSymbolValue = [](ChartEx* c) { return FakeChart::Of(c).symbolValue; };
    ChartHook.ChartTimeFrame = [](ChartEx* c) { return FakeChart::Of(c).timeFrame; };
    ChartHook.ChartOnTick = [](ChartEx* c, const Ohlc& bar) { FakeChart::Of(c).ticks.push_back(bar); };
    WebCon->FirstConnect = true;
    WebCon->ReportConnectFailure = true;
    WebCon->Reconnecting = false;
    DerivCon->SendFunction = BrokerSender();
    // The Deriv connection the requests go on, under this terminal's application id.
    session_ = BrokerSession::Begin("Binary", "CR900001", myclass->AccountType.Get(), kAppId);
  }

  static constexpr int64_t kAppId = 1089;
  std::shared_ptr<BrokerSession> session_;

  void TearDown() override {
    myclass->BrokerConnected = false;
    WebCon->Close();
    session_->End();
    // The send function goes once the tasks the test started have ended (ServiceTest's tear-down):
    // an order's follow-up may still be sending.
    ServiceTest::TearDown();
    ChartHook = ChartHooks{};
    myclass->Charts = std::vector<ChartEx*>{};
    myclass->PriceLabel = nullptr;
    myclass->ConnectionLabel = nullptr;
    myclass->RiseLabel = nullptr;
    myclass->FallLabel = nullptr;
    myclass->RiseButton = nullptr;
    myclass->FallButton = nullptr;
    myclass->OrderGrid = nullptr;
    myclass->IsPublisher = false;
    myclass->BrokerType = std::string("Quotex");
    myclass->PendingRequests.Clear();
    SymbolCollection->Clear();
    ClearTradingDurations();
  }

  static void ClearTradingDurations() {
    myclass->TradingDurations.With([](std::vector<BinaryTradingDuration*>& list) {
      for (auto* record : list) delete record;
      list.clear();
    });
  }

  // A send function for DerivCon standing in for the broker: records each request and queues
  // the responder's replies to WebCon's dispatch on the UI thread, as the web-socket client does.
  std::function<bool(const BrokerSession&, const std::string&)> BrokerSender() {
    auto state = broker_;
    return [state](const BrokerSession&, const std::string& text) {
      Responder responder;
      {
        std::lock_guard lock(state->mutex);
        state->sent.push_back(text);
        responder = state->responder;
      }
      if (!responder) return true;
      for (auto& reply : responder(Json::parse(text))) ui::Queue([reply] { WebCon->OnMessage(reply); });
      return true;
    };
  }
  void SetBrokerResponder(Responder responder) {
    std::lock_guard lock(broker_->mutex);
    broker_->responder = std::move(responder);
  }
  std::vector<Json> BrokerRequests(const std::string& key) {
    std::lock_guard lock(broker_->mutex);
    std::vector<Json> found;
    for (const auto& text : broker_->sent) {
      auto request = Json::parse(text);
      if (request.contains(key)) found.push_back(request);
    }
    return found;
  }

  // A request waiting for a reply under id, as DerivBroker registers it.
  std::shared_ptr<Result> Pending(uint64_t id) {
    auto result = std::make_shared<Result>();
    myclass->PendingRequests.Insert(id, result);
    return result;
  }

  void Dispatch(const Json& message) { WebCon->OnMessage(message.dump()); }

  // A listed instrument, as the active symbols reply makes it.
  static void ListSymbol(const std::string& code, const std::string& name) {
    auto symbol = std::make_unique<ActiveSymbol>();
    symbol->Symbol = code;
    symbol->Name = name;
    SymbolCollection->Add(std::move(symbol));
  }

  std::vector<std::string> LoggedMessages() const {
    std::vector<std::string> messages;
    for (const auto& e : GundraLog->Entries) messages.push_back(e->Message);
    return messages;
  }

 private:
  struct BrokerState {
    std::mutex mutex;
    std::vector<std::string> sent;
    Responder responder;
  };
  std::shared_ptr<BrokerState> broker_ = std::make_shared<BrokerState>();
};

}  // namespace testsupport
