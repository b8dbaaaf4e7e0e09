// HttpClientBroker: the Quotex web sign-in (clientBroker), which yields the session token, the
// broker's user id and the account currency, asking for the e-mailed PIN when the site wants one.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/guarded.h"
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
  // Fixes the request settings: cookies kept for the client's life, redirects followed, the
  // browser's User-Agent.
  HttpClientBroker();
  HttpClientBroker(const HttpClientBroker&) = delete;
  HttpClientBroker& operator=(const HttpClientBroker&) = delete;

  // Signs in with the account's e-mail and password. Success is set when it succeeded; Message
  // is "Logged in" when the kept sign-in is this account's and makes every request unneeded;
  // Payload holds the reply of a successful sign-in or the failure text. Blocks for the HTTP
  // round trips and, when the site asks for a code, until the user closes the PIN box (shown on
  // the UI thread). The kept sign-in of another account is replaced, and that account's cookies
  // go with it. A success is the active session's: the user id, currency and session token go to
  // myclass.
  std::shared_ptr<Result> Authorize(const std::string& email, const std::string& password);

  // The add-account check: always signs in (whatever LoggedIn says) and hands the values to
  // signedIn only; myclass and LoggedIn stay as they are. Same Result as Authorize.
  std::shared_ptr<Result> Check(const std::string& email, const std::string& password,
                                QuotexSignIn& signedIn);

  // Makes values the active session's sign-in, kept for values.Email: myclass takes them and
  // LoggedIn is set, so that the socket session opens without signing in again.
  void Adopt(const QuotexSignIn& values);

  // The session token of the kept sign-in when it belongs to that account; empty otherwise.
  std::string SessionTokenFor(const std::string& email) const;
  // The site did not accept sessionToken: when the kept sign-in still holds it, it is cleared
  // with a log line, so that the next sign-in asks the site again.
  void SessionRefused(const std::string& sessionToken);

  // Forgets every kept sign-in with its cookies (Logout): the next sign-in of any account asks the
  // site again. Waits for a sign-in under way; never on the UI thread.
  void ForgetSignIns();

  // Set by a successful sign-in, cleared by a failed one and by a refused session.
  std::atomic<bool> LoggedIn{false};

 private:
  // One request with the headers every request of the sign-in carries.
  net::HttpResponse Send(const std::string& method, const std::string& url, const std::string& body,
                         const std::string& root);
  // The sign-in proper (QuotexSignInUse held); fills result and values, logs each outcome and
  // clears LoggedIn when the site signed the client out.
  void SignIn(const std::string& email, const std::string& password, Result& result, QuotexSignIn& values);
  // SignIn guarded: any failure it raises is reported as a connection error.
  std::shared_ptr<Result> GuardedSignIn(const std::string& email, const std::string& password,
                                        QuotexSignIn& values);
  // False (and the failure logged) when the reply is no success: nothing came, 401 or another
  // error status.
  bool Accepted(const net::HttpResponse& response, Result& result);
  // Stores text as the failure, logs it and, with signedOut, clears LoggedIn.
  void Fail(Result& result, const std::string& text, bool signedOut);

  // Each account signs in with cookies of its own: a sign-in for another account than the
  // client's last one starts on a new client, as a browser that signed out would.
  void UseClientOf(const std::string& account);

  // Used under QuotexSignInUse only.
  std::unique_ptr<net::HttpClient> Client;
  // The account whose web session the client's cookies hold; empty before the first sign-in.
  std::string ClientAccount;
  // The page each request names as its referrer: the site's root until a sign-in moves it to
  // the sign-in page, where it stays for that client.
  Guarded<std::string> Referer;
  // The active session's sign-in, valid while LoggedIn is set.
  Guarded<QuotexSignIn> Kept;
};

extern HttpClientBroker* clientBroker;
