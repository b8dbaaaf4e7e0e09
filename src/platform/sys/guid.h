// Globally unique identifiers drawn from the cryptographic random source.
#pragma once

#include <cstdint>
#include <optional>

namespace sys {

// The platform's GUID layout: one 32-bit, two 16-bit fields and eight bytes.
struct Guid {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
};

// A new random (version 4, RFC 4122 variant) GUID; nullopt when the random source fails.
std::optional<Guid> NewGuid();

}  // namespace sys
