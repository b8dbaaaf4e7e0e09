// URL parsing: splits an absolute URL into scheme, host, port, path, query and fragment.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

struct Url {
  std::string scheme;  // as written
  std::string host;    // an IPv6 address without its brackets
  std::optional<uint16_t> port;
  std::string path;      // from the first "/" on, or empty
  std::string query;     // without the "?"
  std::string fragment;  // without the "#"
};

// Parses "scheme://host[:port][/path][?query][#fragment]"; nullopt when the text is not such a URL
// (no scheme, no host, a port that is not a number from 1 to 65535, or user information).
std::optional<Url> ParseUrl(std::string_view text);

}  // namespace net
