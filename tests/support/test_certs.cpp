// Makes the test certificates once per test program with the openssl command-line tool.
#include "support/test_certs.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace testsupport {
namespace {

// Runs a shell command with its output discarded; returns true only when the exit status is 0.
bool Run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A self-signed P-256 authority valid for two days, with an unencrypted key (-nodes), written to
// <name>.key and <name>.pem in dir.
bool MakeAuthority(const std::string& dir, const std::string& name) {
  return Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=" +
             name + " -keyout " + dir + "/" + name + ".key -out " + dir + "/" + name + ".pem");
}

bool MakeServer(const std::string& dir, const std::string& ca, const std::string& name) {
  const std::string ext = dir + "/san.ext";
  std::ofstream(ext) << "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
  return Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=localhost "
             "-keyout " +
             dir + "/" + name + ".key -out " + dir + "/" + name + ".csr") &&
         Run("openssl x509 -req -in " + dir + "/" + name + ".csr -CA " + dir + "/" + ca + ".pem -CAkey " +
             dir + "/" + ca + ".key -CAcreateserial -days 2 -extfile " + ext + " -out " + dir + "/" + name +
             ".pem");
}

TestCerts Make() {
  TestCerts c;
  char pattern[] = "/tmp/sarvelion-certs-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so pattern then holds the folder it created.
  if (!mkdtemp(pattern)) return c;
  std::string dir = pattern;
  // Each server needs its authority made first. The first failed step returns c with every path
  // empty.
  if (!MakeAuthority(dir, "ca") || !MakeServer(dir, "ca", "server") || !MakeAuthority(dir, "rogue-ca") ||
      !MakeServer(dir, "rogue-ca", "rogue"))
    return c;
  c.dir = dir;
  c.caCert = dir + "/ca.pem";
  c.serverCert = dir + "/server.pem";
  c.serverKey = dir + "/server.key";
  c.rogueCaCert = dir + "/rogue-ca.pem";
  c.rogueCert = dir + "/rogue.pem";
  c.rogueKey = dir + "/rogue.key";
  return c;
}

}  // namespace

const TestCerts& Certs() {
  // A function-local static: Make runs on the first call only, and every later call gets the same
  // result, even a failed one.
  static const TestCerts certs = Make();
  return certs;
}

}  // namespace testsupport
