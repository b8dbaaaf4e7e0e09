// Random GUIDs from OpenSSL's generator.
#include "sys/guid.h"

#include "loader/openssl_library.h"

namespace sys {

std::optional<Guid> NewGuid() {
  // A libcrypto that cannot be had is a random source that failed.
  const loader::CryptoLibrary& crypto = loader::Crypto();
  unsigned char bytes[16];
  if (!crypto.Loaded() || crypto.RAND_bytes(bytes, sizeof bytes) != 1) return std::nullopt;
  Guid guid;
  guid.Data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
               static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
  guid.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  // Version 4 in the top four bits of Data3, variant 10 in the top bits of Data4[0].
  guid.Data3 = static_cast<uint16_t>(((bytes[6] & 0x0F) | 0x40) << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  guid.Data4[0] = static_cast<uint8_t>((guid.Data4[0] & 0x3F) | 0x80);
  return guid;
}

}  // namespace sys
