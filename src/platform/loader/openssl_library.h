// OpenSSL's entry points, loaded on first use: libcrypto (digests, encodings, random bytes,
// errors, I/O objects) for the db, sys and net rooms, libssl (TLS sessions) for the TCP client.
#pragma once

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "loader/library.h"

namespace loader {

// OpenSSL 3, as libssl-dev installs it; libssl brings libcrypto with it.
inline constexpr const char* kCryptoSoname = "libcrypto.so.3";
inline constexpr const char* kSslSoname = "libssl.so.3";

// The functions the platform calls, under their own names. Some of OpenSSL's documented calls
// are macros over these: BIO_set_retry_read/write over BIO_set_flags, BIO_clear_retry_flags over
// BIO_clear_flags, SSL_CTX_set_min_proto_version and SSL_CTX_set_mode over SSL_CTX_ctrl,
// SSL_set_tlsext_host_name over SSL_ctrl.
// clang-format off
#define SARVELION_CRYPTO_FUNCTIONS(X)                                                                 \
  X(, BIO_clear_flags) X(, BIO_get_data) X(, BIO_get_new_index) X(, BIO_meth_new) X(, BIO_new)       \
  X(, BIO_meth_set_create) X(, BIO_meth_set_ctrl) X(, BIO_meth_set_puts) X(, BIO_meth_set_read)      \
  X(, BIO_meth_set_write) X(, BIO_set_data) X(, BIO_set_flags) X(, BIO_set_init) X(, BIO_test_flags) \
  X(, ERR_clear_error) X(, ERR_error_string_n) X(, ERR_get_error)                                    \
  X(, X509_VERIFY_PARAM_set1_ip_asc) X(, X509_verify_cert_error_string)                              \
  X(, EVP_EncodeBlock) X(, RAND_bytes) X(, SHA1) X(, PKCS5_PBKDF2_HMAC_SHA1) X(, OPENSSL_cleanse)
#define SARVELION_SSL_FUNCTIONS(X)                                                                    \
  X(, TLS_client_method) X(, SSL_CTX_new) X(, SSL_CTX_free) X(, SSL_CTX_ctrl) X(, SSL_CTX_set_verify) \
  X(, SSL_CTX_set_default_verify_paths) X(, SSL_CTX_set_options) X(, SSL_new) X(, SSL_free)          \
  X(, SSL_ctrl) X(, SSL_set_bio) X(, SSL_get0_param) X(, SSL_set1_host) X(, SSL_connect)             \
  X(, SSL_get_error) X(, SSL_get_verify_result) X(, SSL_read_ex) X(, SSL_write_ex) X(, SSL_shutdown)
// clang-format on
SARVELION_LOADER_TABLE(CryptoLibrary, "libcrypto", kCryptoSoname, SARVELION_CRYPTO_FUNCTIONS);
SARVELION_LOADER_TABLE(SslLibrary, "libssl", kSslSoname, SARVELION_SSL_FUNCTIONS);

// The process's libcrypto and libssl, each loaded by its first caller.
inline const CryptoLibrary& Crypto() {
  return ProcessTable<CryptoLibrary>();
}
inline const SslLibrary& Ssl() {
  return ProcessTable<SslLibrary>();
}

}  // namespace loader
