// Page keys derived with PBKDF2 as the engine's version 3 file format does it.
#include "db/key_cache.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <mutex>

#include "loader/openssl_library.h"

namespace db {
namespace {

// The engine's defaults for this file format: PBKDF2-HMAC-SHA1, 64000 rounds, 256-bit key,
// with the salt stored in the first 16 bytes of the file.
constexpr int kKdfIterations = 64000;
constexpr size_t kKeyBytes = 32;
constexpr size_t kSaltBytes = 16;
// A few files and passwords at most are used by one process; the bound only stops growth.
constexpr size_t kMaxEntries = 16;

struct Entry {
  std::string rawKey;  // empty: the engine derives this pair differently
};

std::mutex g_mutex;
std::map<std::pair<std::string, std::string>, Entry> g_entries;  // (salt, password)

std::optional<std::string> ReadSalt(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<char, kSaltBytes> salt{};
  if (!in.read(salt.data(), salt.size())) return std::nullopt;
  static constexpr char kPlainHeader[kSaltBytes] = "SQLite format 3";
  if (std::equal(salt.begin(), salt.end(), kPlainHeader)) return std::nullopt;
  return std::string(salt.data(), salt.size());
}

// Empty when the derivation failed or libcrypto cannot be had: the engine then derives the key.
std::string Derive(const std::string& password, const std::string& salt) {
  const loader::CryptoLibrary& crypto = loader::Crypto();
  if (!crypto.Loaded()) return {};
  std::array<unsigned char, kKeyBytes> key{};
  if (crypto.PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()),
                                    reinterpret_cast<const unsigned char*>(salt.data()),
                                    static_cast<int>(salt.size()), kKdfIterations,
                                    static_cast<int>(key.size()), key.data()) != 1) {
    return {};
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string raw = "x'";
  for (unsigned char byte : key) {
    raw += kHex[byte >> 4];
    raw += kHex[byte & 0xf];
  }
  raw += '\'';
  crypto.OPENSSL_cleanse(key.data(), key.size());
  return raw;
}

}  // namespace

std::optional<std::string> RawKeyFor(const std::string& file, const std::string& password) {
  std::optional<std::string> salt = ReadSalt(file);
  if (!salt) return std::nullopt;
  auto id = std::make_pair(*salt, password);
  {
    std::lock_guard lock(g_mutex);
    auto it = g_entries.find(id);
    if (it != g_entries.end()) {
      if (it->second.rawKey.empty()) return std::nullopt;
      return it->second.rawKey;
    }
  }
  std::string raw = Derive(password, *salt);
  if (raw.empty()) return std::nullopt;
  std::lock_guard lock(g_mutex);
  if (g_entries.size() >= kMaxEntries) g_entries.clear();
  g_entries[id].rawKey = raw;
  return raw;
}

void ForgetDerivation(const std::string& file, const std::string& password) {
  std::optional<std::string> salt = ReadSalt(file);
  if (!salt) return;
  std::lock_guard lock(g_mutex);
  if (g_entries.size() >= kMaxEntries) g_entries.clear();
  g_entries[std::make_pair(*salt, password)].rawKey.clear();
}

}  // namespace db
