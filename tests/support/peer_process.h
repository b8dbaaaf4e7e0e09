// A node peer from tests/peers started as a child process for the life of a test fixture.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// The folder that holds the peers' scripts and node_modules.
std::string PeersDir();
// Empty when the peers' npm packages are installed; otherwise what to do about it.
std::string MissingPeerPackages();

class PeerProcess {
 public:
  // Starts `node <PeersDir>/<script> args...` and reads its first line of output, which must
  // be the port it listens on. Port() is 0 when the peer did not start, and the running test
  // then fails with the reason (the packages not installed, node missing).
  PeerProcess(const std::string& script, const std::vector<std::string>& args = {},
              const std::vector<std::string>& env = {});
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  int Port() const { return port_; }
  // Further lines the peer prints (its record of what it received), read until it prints one
  // that starts with prefix or the time-out passes.
  std::string ReadLineStartingWith(const std::string& prefix, int timeoutMs = 5000);
  void Stop();
  // Sends the peer a signal (a peer's own control, such as dropping its connections).
  void Signal(int signal) const;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  std::string buffered_;
};

}  // namespace testsupport
