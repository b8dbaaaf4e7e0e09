// Throw-away certificate authorities and a localhost server certificate, made with openssl.
#pragma once

#include <string>

namespace testsupport {

struct TestCerts {
  std::string dir;
  std::string caCert;      // trusted authority (point SSL_CERT_FILE here)
  std::string serverCert;  // localhost / 127.0.0.1, signed by caCert
  std::string serverKey;
  std::string rogueCaCert;  // an authority nobody trusts
  std::string rogueCert;    // localhost, signed by rogueCaCert
  std::string rogueKey;
};

// Made once per test program in a temporary folder; empty paths when openssl failed.
const TestCerts& Certs();

}  // namespace testsupport
