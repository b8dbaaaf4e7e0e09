// SHA-1, Base64 and random bytes from OpenSSL. libcrypto is loaded at the first call; when it
// cannot be had, each call raises std::runtime_error naming the reason.
#pragma once

#include <string>
#include <string_view>

namespace net {

// The 20-byte SHA-1 digest of data.
std::string Sha1(std::string_view data);

// Standard Base64 with padding, on one line.
std::string Base64(std::string_view data);

// size bytes from OpenSSL's cryptographically strong generator; raises std::runtime_error
// ("random generator failed") when the generator fails.
std::string RandomBytes(size_t size);

}  // namespace net
