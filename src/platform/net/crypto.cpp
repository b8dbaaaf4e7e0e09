// Digest, encoding and random bytes through OpenSSL's one-shot calls.
#include "net/crypto.h"

#include <stdexcept>

#include "loader/openssl_library.h"

namespace net {
namespace {

// The process's libcrypto; one that cannot be had fails the call as its own failure would.
const loader::CryptoLibrary& CryptoOrThrow(const char* failure) {
  const loader::CryptoLibrary& crypto = loader::Crypto();
  if (!crypto.Loaded()) throw std::runtime_error(failure + (": " + crypto.Error));
  return crypto;
}

}  // namespace

std::string Sha1(std::string_view data) {
  const loader::CryptoLibrary& crypto = CryptoOrThrow("SHA-1 failed");
  std::string digest(SHA_DIGEST_LENGTH, '\0');
  crypto.SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
              reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

std::string Base64(std::string_view data) {
  const loader::CryptoLibrary& crypto = CryptoOrThrow("Base64 failed");
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  const int written = crypto.EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                             reinterpret_cast<const unsigned char*>(data.data()),
                                             static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(written));
  return out;
}

std::string RandomBytes(size_t size) {
  std::string bytes(size, '\0');
  if (size == 0) return bytes;
  const loader::CryptoLibrary& crypto = CryptoOrThrow("random generator failed");
  if (crypto.RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(size)) != 1) {
    // Without entropy there is no safe mask or key; this does not happen on a working system.
    throw std::runtime_error("random generator failed");
  }
  return bytes;
}

}  // namespace net
