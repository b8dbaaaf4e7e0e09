// The service REST client over the platform's HTTP client: requests, status rules, session fields.
#include "service/service_rest_client.h"

#include <exception>

#include "core/database_statements.h"
#include "core/json_read.h"
#include "core/local_database.h"
#include "core/logger.h"
#include "core/static.h"
#include "service/copy_trading.h"
#include "service/service_messages.h"
#include "service/service_waits.h"
#include "sys/settings.h"
#include "ui/dispatch.h"

namespace {

const char* const kSource = "Sarvelion";
const char* const kInvalidLogin = "Sarvelion api invalid login";
const char* const kApiError = "Sarvelion api error occured";
const char* const kAlreadyLinked = "Account already linked with other Sarvelion account id";

void Log(const std::string& message) {
  GundraLog->WriteLine(kSource, message);
}

// line, followed by why no reply came when none did (a library that could not be loaded, a
// refused connection, a time-out).
std::string WithReason(std::string line, const net::HttpResponse& response) {
  // A reason is appended only when no reply was received and the transport gave one; a service
  // that answered with an error status keeps the line unchanged.
  if (!response.Received() && !response.Error.empty()) line += ": " + response.Error;
  return line;
}

// The exchange has returned: the service answered with a success status.
bool Returned(const net::HttpResponse& response) {
  // Any 2xx counts, for example 204; 199 and 300 do not.
  return response.Status >= 200 && response.Status < 300;
}

// A reply member as text: a JSON string as it stands, null as empty, anything else as JSON.
std::string TextValue(const nlohmann::ordered_json& value) {
  // Strings lose their quotes, so an accountId sent as "A1" yields A1 rather than the quoted text
  // that serializing would produce.
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return service::ToText(value);
}

// These are the operations that ReportFailure tells apart; CheckUpdate only ever gets the generic
// lines.
enum class Operation { Authorize, GetAcc, AddNewBrokerAccount, CheckUpdate };

}  // namespace

std::string HttpClient::Base() {
  return BaseUrl.With([](std::string& base) {
    if (base.empty()) base = sys::Setting("SARVELION_SERVICE_URL");
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
  });
}

net::HttpResponse HttpClient::Exchange(const std::string& method, const std::string& path,
                                       const std::string& body) {
  const service::RestHandles::Lease http = handles_.Lend();
  // Timeouts go through Scaled on every exchange, so a divisor set by a test also shortens them.
  http->SetConnectTimeout(service::Scaled(service::kRestConnectTimeout));
  http->SetReadTimeout(service::Scaled(service::kRestReadTimeout));
  net::HttpRequest request;
  request.Method = method;
  // Paths carry no leading slash, because Base() supplies the separator.
  request.Url = Base() + path;
  request.Headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  request.Body = body;
  return http->Perform(request);
}

namespace {

// Logs a failed exchange of the four operations the terminal uses, by their status table, and
// returns the line logged.
std::string ReportFailure(Operation operation, const net::HttpResponse& response,
                          std::atomic<bool>& loggedIn) {
  // 401 clears LoggedIn for every operation. 404 gets its own line only for the login, and 422
  // only for the account query and the add. Status 0 clears LoggedIn only for the account query.
  // Every other case logs the generic error line.
  std::string line = kApiError;
  if (response.Status == 401) {
    loggedIn = false;
    line = kInvalidLogin;
  } else if (response.Status == 404 && operation == Operation::Authorize) {
    line = "Sarvelion api Not found";
  } else if (response.Status == 422 &&
             (operation == Operation::GetAcc || operation == Operation::AddNewBrokerAccount)) {
    line = kAlreadyLinked;
  } else if (response.Status == 0 && operation == Operation::GetAcc) {
    loggedIn = false;
  }
  line = WithReason(std::move(line), response);
  Log(line);
  return line;
}

}  // namespace

bool HttpClient::Authorize(const std::function<void()>& onAccepted, std::string* failure) {
  // This gate comes before any exchange: while the session may not send its login, the state is
  // set as for a refusal, nothing is sent, and the refusal hook is not called.
  if (!myclass->MaySendServiceLogin()) {
    LoggedIn = false;
    LoginRefused = true;
    if (failure) *failure = kInvalidLogin;
    return false;
  }
  const std::string userId = myclass->UserId.Get();
  const std::string password = myclass->UserPassword.Get();
  bool refused = false;
  const bool accepted = Login(userId, password, onAccepted, failure, refused);
  // LoginRefused reflects only this attempt, so an accept, a missing reply or a 404 clears it.
  LoginRefused = refused;
  if (refused) {
    // The hook receives the credentials that were read before the exchange, which are the ones
    // that were refused.
    if (Static::LoginRefusedHook hook = myclass->OnServiceLoginRefused) hook(userId, password, kInvalidLogin);
  }
  return accepted;
}

bool HttpClient::AuthorizeAs(const std::string& userId, const std::string& password,
                             const std::function<void()>& onAccepted, std::string* failure) {
  // LoggedIn is saved because Login clears it on a 401 or an empty user id. It is restored on
  // failure, while an accepted login leaves it set.
  const bool wasLoggedIn = LoggedIn;
  bool refused = false;
  const bool accepted = Login(userId, password, onAccepted, failure, refused);
  if (accepted) {
    LoginRefused = false;
  } else {
    // Another login than the session's: the session's own stays as it was.
    LoggedIn = wasLoggedIn;
  }
  return accepted;
}

bool HttpClient::Login(const std::string& userId, const std::string& password,
                       const std::function<void()>& onAccepted, std::string* failure, bool& refused) {
  refused = false;
  // No login was given (the login window closed untyped): nothing goes to the service, which
  // would only refuse it.
  if (userId.empty()) {
    LoggedIn = false;
    Log(kInvalidLogin);
    if (failure) *failure = kInvalidLogin;
    return false;
  }
  // This snapshot is taken before the exchange; the deferred header update compares against it.
  const uint64_t userChanges = UserChanges;
  Json body;
  body["UserName"] = userId;
  body["Password"] = password;
  const auto response = Exchange("POST", "api/brelvoint/LoginUser1", service::ToText(body));
  if (!Returned(response)) {
    // Only a 401 counts as a refusal; a missing reply or any other status does not.
    refused = response.Status == 401;
    std::string line = ReportFailure(Operation::Authorize, response, LoggedIn);
    if (failure) *failure = std::move(line);
    return false;
  }
  // LoggedIn and onAccepted come before the body is read, so a malformed reply still leaves the
  // login accepted. Only the stored name and the header are skipped, and the error is logged.
  LoggedIn = true;
  if (onAccepted) onAccepted();
  try {
    const std::string name = Json::parse(response.Body).at("name").get<std::string>();
    {
      // The inner scope ends the database session before the header update is dispatched.
      MainDatabaseSession session;
      session.Connection().Execute(statements::kLoginUpdateName, {{"Name", name}, {"UserId", userId}});
    }
    if (ui::TextLabel* button = myclass->LoginButton)
      ui::Synchronize([this, button, name, userChanges] {
        // The header is the user's who is logged in now, not of one who left meanwhile.
        if (UserChanges == userChanges) button->SetText(name);
      });
  } catch (const std::exception&) {
    Log(kApiError);
  }
  return true;
}

bool HttpClient::EnsureLoggedIn() {
  // When LoggedIn is already set, nothing is sent; otherwise the session's own login is tried,
  // with Authorize's refusal gate.
  return LoggedIn || Authorize();
}

std::unique_ptr<Result> HttpClient::GetAcc(const std::string& account) {
  auto result = std::make_unique<Result>();
  // The previous account's publishers are not followed while this one's are asked for, nor when
  // the query fails.
  service::StartCopierList(account);
  if (!EnsureLoggedIn()) return result;
  Json body;
  body["Account"] = account;
  const auto response = Exchange("POST", "api/brelvoint/GetAcc1", service::ToText(body));
  if (!Returned(response)) {
    ReportFailure(Operation::GetAcc, response, LoggedIn);
    return result;
  }
  // Success and Message are set on a 2xx before parsing. A body that fails to parse still returns
  // Success with the raw text, but clears LoggedIn.
  result->Success = true;
  result->Message = response.Body;
  try {
    const Json reply = Json::parse(response.Body);
    auto isPublisher = jsonread::ReadBool(reply, "isPublisher");
    // A missing isPublisher is sent to the catch like any parse error.
    if (!isPublisher) throw std::runtime_error("isPublisher missing");
    // accountId is read for copiers too, so its absence also ends in the catch.
    const std::string accountId = TextValue(reply.at("accountId"));
    // A reply that comes after a switch to another account is not the session's any more.
    if (!service::IsActiveAccount(account)) return result;
    if (*isPublisher) {
      myclass->IsPublisher = true;
      myclass->PublisherAccountId = accountId;
    } else {
      std::vector<std::string> publishers;
      // copierCol must exist for a copier. Each entry goes through TextValue, so a number becomes
      // text and null becomes an empty id.
      for (const auto& entry : reply.at("copierCol")) publishers.push_back(TextValue(entry));
      myclass->IsPublisher = false;
      myclass->PublisherAccountId = std::string();
      // The list is replaced for the same account that StartCopierList was given.
      service::ReplaceCopierList(account, std::move(publishers));
    }
  } catch (const std::exception&) {
    LoggedIn = false;
    Log(kApiError);
  }
  return result;
}

std::unique_ptr<Result> HttpClient::AddNewBrokerAccount(const Json& account) {
  auto result = std::make_unique<Result>();
  if (!EnsureLoggedIn()) return result;
  // The caller's JSON is sent as it stands; a 422 is reported as the account already being linked.
  const auto response = Exchange("POST", "api/brelvoint/AddNewBrokerAccount1", service::ToText(account));
  if (!Returned(response)) {
    ReportFailure(Operation::AddNewBrokerAccount, response, LoggedIn);
    return result;
  }
  result->Success = true;
  result->Message = response.Body;
  return result;
}

std::unique_ptr<Result> HttpClient::CheckUpdate() {
  auto result = std::make_unique<Result>();
  if (!EnsureLoggedIn()) return result;
  // This GET has an empty body and no api/ prefix, so it resolves directly under the base.
  const auto response = Exchange("GET", "checkversion", {});
  if (!Returned(response)) {
    ReportFailure(Operation::CheckUpdate, response, LoggedIn);
    return result;
  }
  result->Success = true;
  try {
    const Json reply = Json::parse(response.Body);
    // Success is already set, so a reply missing a field still succeeds with whatever was read
    // before the throw. For example, when only URL is absent, Message is set and Error stays
    // empty.
    result->Message = reply.at("Version").get<std::string>();
    result->Error = reply.at("URL").get<std::string>();
  } catch (const std::exception&) {
    Log(kApiError);
  }
  return result;
}

net::HttpResponse HttpClient::RestExchange(const std::string& method, const std::string& url,
                                           const std::string& body) {
  // The mutex serializes every call through rest_ and through the session's shared request and
  // response. Unlike Exchange's lent handles, these calls wait for one another.
  std::lock_guard lock(restMutex_);
  rest_.SetConnectTimeout(service::Scaled(service::kRestConnectTimeout));
  rest_.SetReadTimeout(service::Scaled(service::kRestReadTimeout));
  net::HttpRequest local;
  // When the session provides RESTRequest, it is filled in place; otherwise a local request is
  // used. The response is copied out in the same way.
  net::HttpRequest& request = myclass->RESTRequest ? *myclass->RESTRequest : local;
  request.Method = method;
  request.Url = url;
  request.Headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  request.Body = body;
  net::HttpResponse response = rest_.Perform(request);
  if (myclass->RESTResponse) *myclass->RESTResponse = response;
  return response;
}

std::unique_ptr<Result> HttpClient::FirstGroupCall(const std::string& path, const Json& body) {
  auto result = std::make_unique<Result>();
  if (!EnsureLoggedIn()) return result;
  const auto response = RestExchange("POST", Base() + path, service::ToText(body));
  // Only exactly 200 is success here, unlike Returned. For example, a 204 logs the generic error
  // line, and no reason is appended because a reply was received.
  if (response.Status == 200) {
    result->Success = true;
    result->Message = response.Body;
  } else if (response.Status == 401) {
    LoggedIn = false;
    Log(kInvalidLogin);
  } else {
    Log(WithReason(kApiError, response));
  }
  return result;
}

std::unique_ptr<Result> HttpClient::MessageCall(const std::string& path, const Json& body,
                                                const char* successText, const char* failureText) {
  auto result = std::make_unique<Result>();
  if (!EnsureLoggedIn()) return result;
  const auto response = RestExchange("POST", Base() + path, service::ToText(body));
  // Message is always a fixed text and never the reply body: successText on 200, the login line on
  // 401, and failureText only when no reply arrived. Any other status leaves Message empty and
  // logs nothing.
  if (response.Status == 200) {
    result->Success = true;
    result->Message = successText;
  } else if (response.Status == 401) {
    LoggedIn = false;
    result->Message = "API invalid login";
    Log(result->Message);
  } else if (!response.Received()) {
    result->Message = failureText;
    Log(result->Message);
  }
  return result;
}

namespace {

std::string SignalsPath(bool signals, const std::string& name) {
  // For example, (true, "OpenOrders") gives "api/signals/OpenOrders", and (false, "OpenOrders")
  // gives "api/brelvoint/OpenOrders".
  return (signals ? "api/signals/" : "api/brelvoint/") + name;
}

}  // namespace

std::unique_ptr<Result> HttpClient::GetMySignals(const Json& body) {
  // The two signal-list calls take no flag and always use the user's own paths.
  return FirstGroupCall("api/brelvoint/MySignalsDataSource", body);
}

std::unique_ptr<Result> HttpClient::GetSignals(const Json& body) {
  return FirstGroupCall("api/brelvoint/SignalsDataSource", body);
}

std::unique_ptr<Result> HttpClient::GetChartData(const Json& body, bool signals) {
  return FirstGroupCall(SignalsPath(signals, "ChartData"), body);
}

std::unique_ptr<Result> HttpClient::GetPerProfitChartData(const Json& body, bool signals) {
  return FirstGroupCall(SignalsPath(signals, "PerProfitChartData"), body);
}

std::unique_ptr<Result> HttpClient::GetTradingSymbolChartData(const Json& body, bool signals) {
  return FirstGroupCall(SignalsPath(signals, "TradingSymbolChartData"), body);
}

std::unique_ptr<Result> HttpClient::GetAccountInformation(const Json& body, bool signals) {
  return FirstGroupCall(SignalsPath(signals, "GetAccountInformation"), body);
}

std::unique_ptr<Result> HttpClient::GetHistory(const Json& body, bool signals) {
  return FirstGroupCall(SignalsPath(signals, "OrdersHistory"), body);
}

std::unique_ptr<Result> HttpClient::GetOpenOrder(const Json& body, bool signals) {
  return FirstGroupCall(SignalsPath(signals, "OpenOrders"), body);
}

std::unique_ptr<Result> HttpClient::SendReport(const Json& body) {
  return MessageCall("api/brelvoint/SendReport", body, "Problem reported successfully",
                     "Error occured while reporting problem");
}

std::unique_ptr<Result> HttpClient::SendSuggestion(const Json& body) {
  return MessageCall("api/brelvoint/SendSuggestion", body, "Suggestion received successfully",
                     "Error occured while sending suggestion");
}

std::unique_ptr<Result> HttpClient::DownloadGundraUpdate(const std::string& version) {
  auto result = std::make_unique<Result>();
  if (!EnsureLoggedIn()) return result;
  // The installer lies in the service's file store; the version from the service is encoded so
  // that it can only name a file there.
  const std::string url = Base() + "downloads/GundraTrader_Setup_" + net::UrlEncode(version) + ".exe";
  const auto response = RestExchange("GET", url, {});
  // A 200 sets only Success and a fixed Message. The downloaded body reaches the caller only
  // through the session's RESTResponse when one is set.
  if (response.Status == 200) {
    result->Success = true;
    result->Message = "Download received successfully";
  } else if (response.Status == 401) {
    LoggedIn = false;
    result->Message = "API invalid login";
    Log(result->Message);
  }
  return result;
}
