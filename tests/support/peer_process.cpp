// Child-process node peers for tests: start, read the port, stop on destruction.
#include "support/peer_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace testsupport {

std::string PeersDir() {
  // SARVELION_TEST_PEERS_DIR lets the support's own tests point at a folder without packages.
  if (const char* dir = std::getenv("SARVELION_TEST_PEERS_DIR"); dir && *dir) return dir;
  return SARVELION_PEERS_DIR;
}

std::string MissingPeerPackages() {
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::path(PeersDir()) / "node_modules", ec)) return {};
  return "This test needs the node peers, but " + PeersDir() +
         "/node_modules is missing: run `npm ci` in tests/peers (scripts/test.sh does it).";
}

PeerProcess::PeerProcess(const std::string& script, const std::vector<std::string>& args,
                         const std::vector<std::string>& env) {
  if (const std::string missing = MissingPeerPackages(); !missing.empty()) {
    ADD_FAILURE() << missing;
    return;
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  std::string path = PeersDir() + "/" + script;
  std::vector<std::string> argvStore = {"node", path};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // The peer dies with the test program, even one that crashed, so that it never holds the
    // output pipe of whoever started the tests; a parent that died before this took effect has
    // already left the child to another process.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    dup2(pipeFds[1], STDOUT_FILENO);
    for (const auto& kv : env) putenv(const_cast<char*>(kv.c_str()));
    std::vector<char*> argv;
    for (auto& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp("node", argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  out_ = pipeFds[0];
  if (pid_ < 0) return;
  std::string line = ReadLineStartingWith("", 15000);
  port_ = std::atoi(line.c_str());
  if (port_ == 0) ADD_FAILURE() << "The node peer " << script << " did not start (is node installed?)";
}

PeerProcess::~PeerProcess() {
  Stop();
}

void PeerProcess::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

void PeerProcess::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (out_ >= 0) {
    close(out_);
    out_ = -1;
  }
}

std::string PeerProcess::ReadLineStartingWith(const std::string& prefix, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (auto nl = buffered_.find('\n'); nl != std::string::npos; nl = buffered_.find('\n')) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      if (line.rfind(prefix, 0) == 0) return line;
    }
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || out_ < 0) return {};
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return {};
    buffered_.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace testsupport
