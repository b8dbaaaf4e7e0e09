// The add-account check of a Deriv API token on a connection of its own: the active session's
// feed, pending requests, flags and labels are not touched.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// What the check learnt: the "authorize" object of an accepted token, or why there is none.
struct DerivAccountCheck {
  std::optional<nlohmann::ordered_json> Authorize;
  std::string Failure;
};

// Connects to url, authorizes token and closes again; waits up to the Deriv reply time-out.
// Never on the UI thread (the connection's messages are handed over to it).
DerivAccountCheck CheckDerivToken(const std::string& url, const std::string& token);
