// HttpClientBroker: the Quotex web sign-in (clientBroker), which yields the session token, the
// broker's user id and the account currency, asking for the e-mailed PIN when the site wants one.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/result.h"
#include "net/http_client.h"

// What a successful sign-in read from the site, and the account (its e-mail, as QuotexEmail
// gives it) that the web session belongs to.
struct QuotexSignIn {
  std::string UserId, Currency, SessionToken, Email;
};

// The e-mail as it goes to the site: without leading and trailing spaces.
std::string QuotexEmail(const std::string& email);

// Held by every Quotex web sign-in for its whole run (PIN box included), so that the session's
// sign-in and an add-account check never meet.
std::mutex& QuotexSignInUse();

class HttpClientBroker {
 public:
  HttpClientBroker() = default;
  HttpClientBroker(const HttpClientBroker&) = delete;
  HttpClientBroker& operator=(const HttpClientBroker&) = delete;

  // Signs in with the account's e-mail and password. Success is set when it succeeded; Message
  // is "Logged in" when a sign-in kept for this e-mail makes every request unneeded; Payload
  // holds the reply of a successful sign-in or the failure text. Blocks for the HTTP round trips
  // and, when the site asks for a code, until the user closes the PIN box (shown on the UI
  // thread). A success is the active session's: the user id, currency and session token go to
  // myclass, and the sign-in is kept for its e-mail beside those of other e-mails. A sign-in that
  // ForgetSignIns overtook (a Logout while the site was asked) is no success: nothing of it stays.
  std::shared_ptr<Result> Authorize(const std::string& email, const std::string& password);
  // Authorize for a session opened when the sign-ins stood at generation (Generation): once
  // ForgetSignIns has run since, the sign-in is no success and nothing of it stays.
  std::shared_ptr<Result> Authorize(const std::string& email, const std::string& password,
                                    uint64_t generation);

  // The add-account check: always signs in (whatever is kept) and hands the values to signedIn
  // only; myclass and the kept sign-ins stay as they are. Same Result as Authorize.
  std::shared_ptr<Result> Check(const std::string& email, const std::string& password,
                                QuotexSignIn& signedIn);

  // Makes values the active session's sign-in, kept for values.Email: myclass takes them and
  // LoggedIn is set, so that the socket session opens without signing in again.
  void Adopt(const QuotexSignIn& values);
  // Adopt, but only when ForgetSignIns did not run since generation was read (Generation): a
  // sign-in that ends after a Logout or another user's login leaves myclass and the kept
  // sign-ins as they are. Whether the values were adopted.
  bool Adopt(const QuotexSignIn& values, uint64_t generation);
  uint64_t Generation() const;

  // The session token of the sign-in kept for that e-mail; empty when none is kept.
  std::string SessionTokenFor(const std::string& email) const;
  // The site did not accept sessionToken: the sign-in kept with it is dropped with a log line,
  // so that the next sign-in of that e-mail asks the site again (with that e-mail's cookies).
  void SessionRefused(const std::string& sessionToken);

  // Forgets every kept sign-in, cookies included: the next sign-in of any e-mail starts as a
  // browser that never visited the site. A sign-in under way keeps nothing. No e-mail waits for
  // its PIN any more.
  void ForgetSignIns();

  // The trader cancelled the PIN box of that e-mail's sign-in (Authorize): its sign-ins end at
  // once, without a request, until the trader acts on the account (AskForPinAgain, or an add of
  // it, which adopts a sign-in of that e-mail).
  bool WaitsForPin(const std::string& email) const;
  // The trader acted on the account: its next sign-in may ask for the PIN again. Whether that
  // e-mail waited for its PIN.
  bool AskForPinAgain(const std::string& email);

  // Set when the active session's sign-in succeeded, cleared by a failed one, by a refused
  // session and by ForgetSignIns.
  std::atomic<bool> LoggedIn{false};

 private:
  // One e-mail's browser: the client with the cookies of its web session, and the page its next
  // request names as its referrer (the site's root until a sign-in moves it to the sign-in page).
  // Used under QuotexSignInUse only.
  struct WebSession;

  // The browser of that e-mail, made on first use and kept until ForgetSignIns.
  std::shared_ptr<WebSession> WebSessionOf(const std::string& email);
  // The sign-in kept for that e-mail, if any.
  std::optional<QuotexSignIn> KeptFor(const std::string& email) const;

  // One request with the headers every request of the sign-in carries.
  static net::HttpResponse Send(WebSession& web, const std::string& method, const std::string& url,
                                const std::string& body, const std::string& root);
  // The sign-in proper (QuotexSignInUse held); fills result and values, logs each outcome and
  // drops the e-mail's kept sign-in when the site signed its browser out. pinCancelled is set when
  // the trader cancelled the PIN box.
  void SignIn(const std::string& email, const std::string& password, Result& result, QuotexSignIn& values,
              bool& pinCancelled);
  // SignIn guarded: any failure it raises is reported as a connection error.
  std::shared_ptr<Result> GuardedSignIn(const std::string& email, const std::string& password,
                                        QuotexSignIn& values, bool& pinCancelled);
  // False (and the failure logged) when the reply is no success: nothing came, 401 or another
  // error status.
  bool Accepted(const net::HttpResponse& response, const std::string& email, Result& result);
  // Stores text as the failure and logs it; with signedOut, the e-mail's kept sign-in goes and
  // LoggedIn is cleared.
  void Fail(Result& result, const std::string& text, const std::string& email, bool signedOut);

  mutable std::mutex mutex_;
  // By e-mail as QuotexEmail gives it; both under mutex_.
  std::map<std::string, std::shared_ptr<WebSession>> webSessions_;
  std::map<std::string, QuotexSignIn> kept_;
  // The e-mails whose PIN box the trader cancelled (WaitsForPin); under mutex_.
  std::set<std::string> pinWaiting_;
  // Moved on by ForgetSignIns, so that a sign-in that was under way keeps nothing.
  uint64_t generation_ = 0;
};

extern HttpClientBroker* clientBroker;
