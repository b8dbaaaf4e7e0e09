// The process set-up the feed fuzzers share: an application object whose thread is the UI
// thread, a data folder that cannot be opened (so no input writes a database), no service
// module, a Deriv client without a broker, fake controls and one fake chart.
#pragma once

#include <QCoreApplication>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "brokers/deriv_broker.h"
#include "brokers/deriv_symbol_lists.h"
#include "brokers/web_socket.h"
#include "core/chart_hooks.h"
#include "core/logger.h"
#include "core/orders_view_model.h"
#include "core/static.h"
#include "core/symbol_view_model.h"
#include "service/server_interface.h"
#include "support/fake_window_controls.h"
#include "sys/settings.h"
#include "ui/dispatch.h"

namespace fuzzsession {

struct Chart {
  std::string symbolValue;
  int32_t timeFrame;
};

inline testsupport::FakeWindowControls controls;
inline Chart charts[] = {{"frxEURUSD", 60}, {"3045", 300}};

inline void Start(const char* broker) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("SARVELION_DATA_HOME", "/proc/sarvelion-fuzz-no-data", 1);
  sys::ReloadSettings();
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);  // lives as long as the process
  ui::InstallUiThread();

  myclass->BrokerType = std::string(broker);
  myclass->CurrentSymbolValue = std::string(broker == std::string("AngelOne") ? "3045" : "frxEURUSD");
  myclass->CurrentSymbol = std::string("EURUSD");
  controls.BindTo(*myclass);
  std::vector<ChartEx*> open;
  for (auto& chart : charts) open.push_back(reinterpret_cast<ChartEx*>(&chart));
  myclass->Charts = open;
  ChartHook.ChartSymbolValue = [](ChartEx* c) { return reinterpret_cast<Chart*>(c)->symbolValue; };
  ChartHook.ChartTimeFrame = [](ChartEx* c) { return reinterpret_cast<Chart*>(c)->timeFrame; };
  ChartHook.ChartOnTick = [](ChartEx*, const Ohlc&) {};

  // Requests go nowhere and give up at once; the service link has no module.
  DerivCon->SendFunction = [](const std::string&) {};
  DerivCon->ReplyTimeout = std::chrono::milliseconds(1);
  ServerCon->Connected = false;

  auto symbol = std::make_unique<ActiveSymbol>();
  symbol->Symbol = "frxEURUSD";
  symbol->Name = "EURUSD";
  SymbolCollection->Add(std::move(symbol));
}

// Serves what pool tasks handed to the UI thread, then forgets what one input left behind.
inline void EndInput() {
  ui::ProcessSynchronous();
  QCoreApplication::processEvents();
  myclass->PendingRequests.Clear();
  OrderViewModel->Clear();
  OrderViewModelHistory->Clear();
  myclass->TradingDurations.With([](std::vector<BinaryTradingDuration*>& list) {
    for (auto* record : list) delete record;
    list.clear();
  });
  GundraLog->Entries.clear();
}

// An open order of the active chart's symbol, so that prices reach the profit rules.
inline void ListOpenOrder(const std::string& symbolValue) {
  auto order = std::make_unique<OrdersListView>();
  order->OrderId = "1";
  order->SymbolValue = symbolValue;
  order->Type = "Higher";
  order->OpenPrice = 1.08;
  order->ExpectedProfit = 9.5;
  order->Amount = 10;
  OrderViewModel->Add(order);
}

}  // namespace fuzzsession
