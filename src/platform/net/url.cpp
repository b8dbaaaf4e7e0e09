// URL parsing for the endpoints the terminal connects to.
#include "net/url.h"

#include <algorithm>
#include <cctype>

namespace net {
namespace {

// Letters, digits, '+', '-' and '.' are allowed anywhere in a scheme; ParseUrl separately requires
// the first character to be a letter.
bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Accepts one to five digits, so the value is at most 99999 and cannot overflow before the range
// check. "0" and "65536" are refused by that check, and leading zeros are accepted: "00080" gives
// 80.
std::optional<uint16_t> ParsePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

}  // namespace

std::optional<Url> ParseUrl(std::string_view text) {
  Url url;
  const size_t colon = text.find("://");
  // A colon at 0 means an empty scheme, as in "://host".
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = text.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0])) ||
      !std::all_of(scheme.begin(), scheme.end(), IsSchemeChar)) {
    return std::nullopt;
  }
  url.scheme = std::string(scheme);
  text.remove_prefix(colon + 3);

  // The authority runs up to the first '/', '?' or '#'. With none of them, the whole rest is the
  // authority and text becomes empty.
  const size_t authorityEnd = text.find_first_of("/?#");
  std::string_view authority = text.substr(0, authorityEnd);
  text.remove_prefix(authorityEnd == std::string_view::npos ? text.size() : authorityEnd);
  // Text with user information, such as "user@host", is refused outright.
  if (authority.find('@') != std::string_view::npos) return std::nullopt;

  std::string_view portText;
  bool hasPort = false;
  // For a bracketed IPv6 host, only ":port" may follow the ']'. For example, "[::1]:8080" gives
  // host "::1" and port 8080, while "[::1]x" is refused.
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    url.host = std::string(authority.substr(1, close - 1));
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      portText = rest.substr(1);
      hasPort = true;
    }
  } else {
    // The port follows the last colon. With no colon, substr(0, npos) keeps the whole authority as
    // the host and no port is set.
    const size_t portColon = authority.rfind(':');
    url.host = std::string(authority.substr(0, portColon));
    if (portColon != std::string_view::npos) {
      portText = authority.substr(portColon + 1);
      hasPort = true;
    }
  }
  if (url.host.empty()) return std::nullopt;
  if (hasPort) {
    url.port = ParsePort(portText);
    if (!url.port) return std::nullopt;
  }

  // The fragment is cut off before the query, so a '?' inside the fragment stays there. For
  // example, "/a?b#c?d" gives path "/a", query "b" and fragment "c?d".
  const size_t hash = text.find('#');
  if (hash != std::string_view::npos) {
    url.fragment = std::string(text.substr(hash + 1));
    text = text.substr(0, hash);
  }
  const size_t question = text.find('?');
  if (question != std::string_view::npos) {
    url.query = std::string(text.substr(question + 1));
    text = text.substr(0, question);
  }
  url.path = std::string(text);
  return url;
}

}  // namespace net
