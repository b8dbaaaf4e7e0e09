// The session state a new process starts with, for a window built again in the same process.
#pragma once

#include <string>
#include <vector>

#include "brokers/deriv_symbol_lists.h"
#include "brokers/http_client_broker.h"
#include "chart/chart_ex.h"
#include "core/static.h"
#include "core/symbol_view_model.h"
#include "service/server_interface.h"
#include "terminal/main_window.h"

namespace testsupport {

inline void ResetSessionState() {
  onshow = false;
  myclass->ServiceLoggedIn = false;
  myclass->ServiceLoginRefused = false;
  myclass->BrokerAccountFound = false;
  myclass->BrokerConnected = false;
  myclass->BrokerType = std::string("Quotex");
  myclass->BrokerAccountType = std::string("None");
  myclass->AccountType = std::string("Demo");
  myclass->BrokerAccountId = std::string();
  myclass->BrokerToken = std::string();
  myclass->BrokerEmail = std::string();
  myclass->BrokerPassword = std::string();
  myclass->Currency = std::string("USD");
  myclass->UserId = std::string();
  myclass->UserPassword = std::string();
  myclass->Accounts = std::vector<AccountInfo>();
  myclass->Charts = std::vector<ChartEx*>();
  // The Deriv feed's duration list (which the session state owns) fills a later window's trade
  // panel, whose price rounds would then wait for a feed that is gone.
  std::vector<BinaryTradingDuration*> durations;
  myclass->TradingDurations.With([&](std::vector<BinaryTradingDuration*>& list) { list.swap(durations); });
  for (BinaryTradingDuration* record : durations) delete record;
  // The symbols (with their payouts) of an earlier session: a new process lists none until its
  // broker sends them.
  SymbolCollection->Clear();
  myclass->LastBrokerMessageTime = 0;
  ServerCon->LastActivityTime = 0;
  ServerCon->Authorized = false;
  // The reports of this run (closed reports made or sent among them) go with it.
  ServerCon->ForgetReportsForTests();
  clientBroker->ForgetSignIns();
}

}  // namespace testsupport
