// HttpClientBroker: the Quotex web sign-in (clientBroker), which yields the session token, the
// broker's user id and the account currency, asking for the e-mailed PIN when the site wants one.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/guarded.h"
#include "core/result.h"
#include "net/http_client.h"

class HttpClientBroker {
 public:
  // Fixes the request settings: cookies kept for the client's life, redirects followed, the
  // browser's User-Agent.
  HttpClientBroker();
  HttpClientBroker(const HttpClientBroker&) = delete;
  HttpClientBroker& operator=(const HttpClientBroker&) = delete;

  // Signs in with the account's e-mail and password. Success is set when it succeeded; Message
  // is "Logged in" when an earlier sign-in made every request unneeded; Payload holds the reply
  // of a successful sign-in or the failure text. Blocks for the HTTP round trips and, when the
  // site asks for a code, until the user closes the PIN box (shown on the UI thread).
  std::shared_ptr<Result> Authorize(const std::string& email, const std::string& password);

  // Set by a successful sign-in, cleared by a failed one.
  std::atomic<bool> LoggedIn{false};

 private:
  // One request with the headers every request of the sign-in carries.
  net::HttpResponse Send(const std::string& method, const std::string& url, const std::string& body,
                         const std::string& root);
  // The sign-in proper; fills result, logs each outcome and keeps LoggedIn.
  void SignIn(const std::string& email, const std::string& password, Result& result);
  // False (and the failure logged) when the reply is no success: nothing came, 401 or another
  // error status.
  bool Accepted(const net::HttpResponse& response, Result& result);
  // Stores text as the failure, logs it and, with signedOut, clears LoggedIn.
  void Fail(Result& result, const std::string& text, bool signedOut);

  net::HttpClient Client;
  // The page each request names as its referrer: the site's root until a sign-in moves it to
  // the sign-in page, where it stays.
  Guarded<std::string> Referer;
};

extern HttpClientBroker* clientBroker;
