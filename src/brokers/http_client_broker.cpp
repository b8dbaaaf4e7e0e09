// The Quotex web sign-in: fetch the sign-in page, post the form with its token, post again with
// the PIN when asked, and read the session token, user id and currency from the reply.
#include "brokers/http_client_broker.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "brokers/quotex_hooks.h"
#include "brokers/quotex_waits.h"
#include "core/logger.h"
#include "core/static.h"
#include "sys/settings.h"
#include "text/regex.h"

namespace {

constexpr const char* kSource = "Sarvelion";
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/138.0.0.0 Safari/537.36 Edg/138.0.0.0";
constexpr const char* kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8";
constexpr const char* kSignInPath = "/en/sign-in";
constexpr const char* kCodeRequest = "Enter 6-digit code";

constexpr const char* kNoFormToken = "Failed to get quotex token";
constexpr const char* kPinCancelled = "Quotex sign-in cancelled";
constexpr const char* kPinWrong = "Quotex refused the PIN. Please type it again";
constexpr const char* kInvalidLogin = "Invalid quotex username or password";
constexpr const char* kConnectionError = "Error occured while connecting to quotex. Check your connection";
constexpr const char* kWaitsForPin = "Quotex sign-in waits for the PIN";

// The four values the sign-in reads out of the site's pages.
enum class Value { FormToken, SessionToken, UserId, CurrencyCode };

// The first capture group of the first match of the value's pattern.
std::optional<std::string> Find(Value value, const std::string& subject) {
  static const auto compile = [](const char* pattern) {
    return text::Regex::Compile(pattern, text::RegexCaseInsensitive | text::RegexMultiLine);
  };
  static const std::array<text::Regex, 4> patterns = {
      compile(R"re(<input[^>]*name=["']_token["'][^>]*value=["']([^"']+)["'])re"),
      compile(R"re("token"\s*:\s*"([^"]+)")re"),
      compile(R"re("id"\s*:\s*"(\d+)")re"),
      compile(R"re("currencyCode"\s*:\s*"([^"]+)")re"),
  };
  auto match = patterns[static_cast<size_t>(value)].Match(subject);
  if (!match || match->Groups.size() < 2) return std::nullopt;
  return match->Groups[1];
}

std::unique_ptr<net::HttpClient> NewWebClient() {
  auto client = std::make_unique<net::HttpClient>();
  client->SetKeepCookies(true);
  client->SetFollowRedirects(true);
  client->SetUserAgent(kUserAgent);
  client->SetConnectTimeout(quotex::kWebConnectTimeout);
  client->SetReadTimeout(quotex::kWebReadTimeout);
  return client;
}

// The site's root address without a trailing slash.
std::string SiteRoot() {
  std::string root = sys::Setting("SARVELION_QUOTEX_URL");
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

}  // namespace

std::mutex& QuotexSignInUse() {
  static std::mutex use;
  return use;
}

std::string QuotexEmail(const std::string& email) {
  constexpr const char* kSpaces = " \t\r\n\v\f";
  const auto first = email.find_first_not_of(kSpaces);
  if (first == std::string::npos) return std::string();
  return email.substr(first, email.find_last_not_of(kSpaces) - first + 1);
}

struct HttpClientBroker::WebSession {
  std::unique_ptr<net::HttpClient> Client = NewWebClient();
  std::string Referer;
};

std::shared_ptr<Result> HttpClientBroker::Authorize(const std::string& email, const std::string& password) {
  return Authorize(email, password, Generation());
}

std::shared_ptr<Result> HttpClientBroker::Authorize(const std::string& email, const std::string& password,
                                                    uint64_t generation) {
  std::lock_guard use(QuotexSignInUse());
  // A Logout since the session was opened: the site is not asked at all.
  if (Generation() != generation) return std::make_shared<Result>();
  // Its PIN box was cancelled: no sign-in asks the site (nor the trader) again by itself.
  if (WaitsForPin(email)) {
    auto result = std::make_shared<Result>();
    result->Payload = kWaitsForPin;
    return result;
  }
  if (const auto kept = KeptFor(QuotexEmail(email))) {
    auto result = std::make_shared<Result>();
    // Another account may have been active in between: these values are the session's again.
    if (!Adopt(*kept, generation)) return result;
    result->Message = "Logged in";
    result->Success = true;
    return result;
  }
  // Another account's sign-in is not this one's session.
  LoggedIn = false;
  QuotexSignIn values;
  bool pinCancelled = false;
  auto result = GuardedSignIn(email, password, values, pinCancelled);
  // A sign-in that ended after a Logout or another user's login belongs to nobody: the session
  // neither takes it nor goes on with it.
  if (result->Success && !Adopt(values, generation)) result->Success = false;
  if (pinCancelled) {
    {
      std::lock_guard lock(mutex_);
      // A Logout meanwhile forgot this sign-in: nothing of it waits.
      if (generation == generation_) pinWaiting_.insert(QuotexEmail(email));
    }
    GundraLog->WriteLine(kSource, "Quotex sign-in of account id: " + QuotexEmail(email) +
                                      " waits for the PIN. Login on the account asks for it again");
  }
  return result;
}

std::shared_ptr<Result> HttpClientBroker::Check(const std::string& email, const std::string& password,
                                                QuotexSignIn& signedIn) {
  std::lock_guard use(QuotexSignInUse());
  bool pinCancelled = false;
  return GuardedSignIn(email, password, signedIn, pinCancelled);
}

bool HttpClientBroker::WaitsForPin(const std::string& email) const {
  std::lock_guard lock(mutex_);
  return pinWaiting_.count(QuotexEmail(email)) != 0;
}

bool HttpClientBroker::AskForPinAgain(const std::string& email) {
  std::lock_guard lock(mutex_);
  return pinWaiting_.erase(QuotexEmail(email)) != 0;
}

void HttpClientBroker::Adopt(const QuotexSignIn& values) {
  Adopt(values, Generation());
}

bool HttpClientBroker::Adopt(const QuotexSignIn& values, uint64_t generation) {
  // Under the lock ForgetSignIns moves the generation with: once it has, nothing of this sign-in
  // reaches the session, also not between the check and the writes.
  std::lock_guard lock(mutex_);
  if (generation != generation_) return false;
  myclass->BrokerToken = values.UserId;
  myclass->Currency = values.Currency;
  myclass->SessionToken = values.SessionToken;
  kept_[values.Email] = values;
  pinWaiting_.erase(values.Email);
  LoggedIn = true;
  return true;
}

uint64_t HttpClientBroker::Generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

std::optional<QuotexSignIn> HttpClientBroker::KeptFor(const std::string& email) const {
  std::lock_guard lock(mutex_);
  const auto kept = kept_.find(email);
  if (kept == kept_.end()) return std::nullopt;
  return kept->second;
}

std::string HttpClientBroker::SessionTokenFor(const std::string& email) const {
  const auto kept = KeptFor(QuotexEmail(email));
  return kept ? kept->SessionToken : std::string();
}

void HttpClientBroker::SessionRefused(const std::string& sessionToken) {
  if (sessionToken.empty()) return;
  std::string email;
  {
    std::lock_guard lock(mutex_);
    const auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const auto& entry) {
      return entry.second.SessionToken == sessionToken;
    });
    if (kept == kept_.end()) return;
    email = kept->first;
    kept_.erase(kept);
    LoggedIn = false;
  }
  myclass->SessionToken.With([&](std::string& token) {
    if (token == sessionToken) token.clear();
  });
  GundraLog->WriteLine(kSource, "Quotex did not accept the session of account id: " + email +
                                    ". The next attempt signs in again");
}

void HttpClientBroker::ForgetSignIns() {
  std::lock_guard lock(mutex_);
  ++generation_;
  kept_.clear();
  webSessions_.clear();
  pinWaiting_.clear();
  LoggedIn = false;
}

std::shared_ptr<HttpClientBroker::WebSession> HttpClientBroker::WebSessionOf(const std::string& email) {
  std::lock_guard lock(mutex_);
  auto& web = webSessions_[email];
  if (!web) web = std::make_shared<WebSession>();
  return web;
}

std::shared_ptr<Result> HttpClientBroker::GuardedSignIn(const std::string& email, const std::string& password,
                                                        QuotexSignIn& values, bool& pinCancelled) {
  auto result = std::make_shared<Result>();
  try {
    SignIn(email, password, *result, values, pinCancelled);
  } catch (...) {
    result->Success = false;
    Fail(*result, kConnectionError, QuotexEmail(email), false);
  }
  return result;
}

void HttpClientBroker::SignIn(const std::string& typedEmail, const std::string& password, Result& result,
                              QuotexSignIn& values, bool& pinCancelled) {
  const std::string email = QuotexEmail(typedEmail);
  // Each e-mail signs in with the cookies of its own earlier sign-ins, as its own browser would.
  const std::shared_ptr<WebSession> web = WebSessionOf(email);
  GundraLog->WriteLine(kSource, "Logging in Quotex account id: " + email);
  const std::string root = SiteRoot();
  const std::string signIn = root + kSignInPath;

  const net::HttpResponse page = Send(*web, "GET", signIn, "", root);
  if (!Accepted(page, email, result)) return;
  const auto formToken = Find(Value::FormToken, page.Body);
  if (!formToken) return Fail(result, kNoFormToken, email, true);

  web->Referer = signIn;
  std::vector<std::pair<std::string, std::string>> form = {
      {"_token", *formToken}, {"email", email}, {"password", password}, {"remember", "0"}};
  net::HttpResponse reply = Send(*web, "POST", signIn, net::FormEncode(form), root);
  if (!Accepted(reply, email, result)) return;

  // The site asks for the e-mailed code again after a wrong one; the trader may type it again
  // until it is accepted or the box is cancelled.
  const std::size_t passwordFields = form.size();
  std::string notice;
  while (reply.Body.find(kCodeRequest) != std::string::npos) {
    // Waited for on this thread: the box's own wait leaves the UI thread free.
    PinBoxAnswer answer;
    if (QuotexWindowHooks.ShowPinBox) answer = QuotexWindowHooks.ShowPinBox(notice);
    form.resize(passwordFields);
    form.emplace_back("keep_code", "1");
    form.emplace_back("code", answer.Code);
    if (!answer.Accepted) {
      pinCancelled = true;
      return Fail(result, kPinCancelled, email, true);
    }
    reply = Send(*web, "POST", signIn, net::FormEncode(form), root);
    if (!Accepted(reply, email, result)) return;
    if (reply.Body.find(kCodeRequest) != std::string::npos) {
      GundraLog->WriteLine(kSource, kPinWrong);
      notice = kPinWrong;
    }
  }

  const auto sessionToken = Find(Value::SessionToken, reply.Body);
  if (!sessionToken) return Fail(result, kInvalidLogin, email, true);
  result.Payload = reply.Body;
  const auto userId = Find(Value::UserId, reply.Body);
  if (!userId) return Fail(result, kInvalidLogin, email, true);
  const auto currency = Find(Value::CurrencyCode, reply.Body);
  if (!currency) return Fail(result, kInvalidLogin, email, true);
  values = QuotexSignIn{*userId, *currency, *sessionToken, email};
  GundraLog->WriteLine(kSource, "Quotex logged in successfully account id: " + email);
  result.Success = true;
}

net::HttpResponse HttpClientBroker::Send(WebSession& web, const std::string& method, const std::string& url,
                                         const std::string& body, const std::string& root) {
  net::HttpRequest request;
  request.Method = method;
  request.Url = url;
  request.Body = body;
  const std::string& referer = web.Referer.empty() ? root : web.Referer;
  request.Headers = {{"Accept", kAccept},
                     {"Accept-Language", "en-US,en;q=0.9"},
                     {"Referer", referer},
                     {"Origin", root},
                     {"Upgrade-Insecure-Requests", "1"}};
  if (method == "POST") request.Headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  return web.Client->Perform(request);
}

bool HttpClientBroker::Accepted(const net::HttpResponse& response, const std::string& email, Result& result) {
  if (response.Status >= 200 && response.Status < 300) return true;
  if (response.Status == 401) {
    Fail(result, kInvalidLogin, email, true);
  } else {
    Fail(result, kConnectionError, email, false);
  }
  return false;
}

void HttpClientBroker::Fail(Result& result, const std::string& text, const std::string& email,
                            bool signedOut) {
  if (signedOut) {
    std::lock_guard lock(mutex_);
    kept_.erase(email);
    LoggedIn = false;
  }
  result.Payload = text;
  GundraLog->WriteLine(kSource, text);
}
