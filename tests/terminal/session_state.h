// The session state a new process starts with, for a window built again in the same process.
#pragma once

#include <string>
#include <vector>

#include "chart/chart_ex.h"
#include "core/static.h"
#include "service/server_interface.h"
#include "terminal/main_window.h"

namespace testsupport {

inline void ResetSessionState() {
  onshow = false;
  myclass->ServiceLoggedIn = false;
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
  myclass->LastBrokerMessageTime = 0;
  ServerCon->LastActivityTime = 0;
  ServerCon->Authorized = false;
}

}  // namespace testsupport
