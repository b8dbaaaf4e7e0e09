// Reconnect monitor: a thread that, once per interval, reconnects a web-socket client that dropped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "concurrency/event.h"

class TNetSocketClientConnectionMonitor {
 public:
  TNetSocketClientConnectionMonitor(int32_t AInterval, std::function<bool()> AOnStatusCurrentConnection,
                                    std::function<void()> AOnReconnect);
  // Terminates and waits; the owner normally does both through Terminate and WaitFor first.
  ~TNetSocketClientConnectionMonitor();
  TNetSocketClientConnectionMonitor(const TNetSocketClientConnectionMonitor&) = delete;
  TNetSocketClientConnectionMonitor& operator=(const TNetSocketClientConnectionMonitor&) = delete;

  void Start();
  void Terminate();
  // Waits until Execute has ended. On the UI thread the wait keeps serving hand-overs, so a
  // reconnect that is waiting for the UI thread can finish.
  void WaitFor();
  // True while the reconnect callable runs; it runs on the UI thread.
  bool InReconnect() const { return FInReconnect.load(); }
  bool Finished() const { return finished_.IsSet(); }
  // Why Execute ended early (a callable was missing), or empty.
  std::string FatalError() const;

 private:
  void Execute();

  int32_t FInterval;
  std::function<bool()> FOnStatusCurrentConnection;
  std::function<void()> FOnReconnect;
  std::atomic<bool> FTryingConnect{false};
  std::atomic<bool> FInReconnect{false};

  std::thread thread_;
  concurrency::Event finished_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool terminated_ = false;
  std::string fatalError_;
};
