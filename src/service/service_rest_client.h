// HttpClient: the service's REST API over HTTPS (client): login, account query, broker-account
// registration, update check, and the further signal, chart, account, order and report calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "core/guarded.h"
#include "core/result.h"
#include "net/http_client.h"
#include "service/rest_handles.h"

class HttpClient {
 public:
  using Json = nlohmann::ordered_json;

  HttpClient() = default;
  // Over the given libcurl entry points, which outlive the client.
  explicit HttpClient(const net::CurlLibrary& curl) : Http(curl), handles_(Http, &curl), rest_(curl) {}
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Used by the login, the account query, the add-account call and the update check; a call made
  // while it is busy on another thread gets a client of its own rather than waiting.
  net::HttpClient Http;
  // The service's web site root, ending in "/"; SARVELION_SERVICE_URL when left empty.
  Guarded<std::string> BaseUrl;
  // A login POST has returned; cleared by an HTTP 401 and by some failures.
  std::atomic<bool> LoggedIn{false};
  // The service answered the session's login (UserId, UserPassword) with a refusal (HTTP 401);
  // cleared when a login is accepted. A service that did not answer refused nothing.
  std::atomic<bool> LoginRefused{false};
  // Moved by Logout and by a change of user (on the UI thread): a login that started before
  // writes the name of the user who left nowhere.
  std::atomic<uint64_t> UserChanges{0};

  // The login; true once the POST has returned. A login without a user id sends nothing and
  // fails, and so does one while the session's login is refused (myclass->MaySendServiceLogin);
  // a refusal is told to myclass->OnServiceLoginRefused. onAccepted, when given, runs once the
  // service accepted the login, before its name is stored. failure, when given, receives why a
  // login did not go through: the line logged, and when no reply came, the transport's reason
  // after it (a library that could not be loaded, a refused connection).
  bool Authorize(const std::function<void()>& onAccepted = {}, std::string* failure = nullptr);
  // The same login for userId and password instead of the session's (the login window's typed
  // login): a refusal leaves the session's login, LoggedIn and LoginRefused as they were.
  bool AuthorizeAs(const std::string& userId, const std::string& password,
                   const std::function<void()>& onAccepted, std::string* failure);
  // Each query logs in first when LoggedIn is clear and returns an empty Result when that fails.
  // Success is set once the HTTP exchange has returned.
  std::unique_ptr<Result> GetAcc(const std::string& account);
  std::unique_ptr<Result> AddNewBrokerAccount(const Json& account);
  // Message = the newest "Version", Error = its download "URL".
  std::unique_ptr<Result> CheckUpdate();

  // signals selects the signal pages' path ("api/signals/...") over the user's own
  // ("api/brelvoint/...").
  std::unique_ptr<Result> GetMySignals(const Json& body);
  std::unique_ptr<Result> GetSignals(const Json& body);
  std::unique_ptr<Result> GetChartData(const Json& body, bool signals);
  std::unique_ptr<Result> GetPerProfitChartData(const Json& body, bool signals);
  std::unique_ptr<Result> GetTradingSymbolChartData(const Json& body, bool signals);
  std::unique_ptr<Result> GetAccountInformation(const Json& body, bool signals);
  std::unique_ptr<Result> GetHistory(const Json& body, bool signals);
  std::unique_ptr<Result> GetOpenOrder(const Json& body, bool signals);
  std::unique_ptr<Result> SendReport(const Json& body);
  std::unique_ptr<Result> SendSuggestion(const Json& body);
  std::unique_ptr<Result> DownloadGundraUpdate(const std::string& version);

 private:
  std::string Base();
  net::HttpResponse Exchange(const std::string& method, const std::string& path, const std::string& body);
  // The common precondition: logs in when needed; false when that failed.
  bool EnsureLoggedIn();
  // The login exchange; refused receives whether the service refused it (HTTP 401).
  bool Login(const std::string& userId, const std::string& password, const std::function<void()>& onAccepted,
             std::string* failure, bool& refused);
  // The further calls: the session's REST request and response when the main window set them.
  net::HttpResponse RestExchange(const std::string& method, const std::string& url, const std::string& body);
  std::unique_ptr<Result> FirstGroupCall(const std::string& path, const Json& body);
  std::unique_ptr<Result> MessageCall(const std::string& path, const Json& body, const char* successText,
                                      const char* failureText);

  service::RestHandles handles_{Http, nullptr};
  // One use of the session's REST request and response at a time.
  std::mutex restMutex_;
  net::HttpClient rest_;
};

extern HttpClient* client;
