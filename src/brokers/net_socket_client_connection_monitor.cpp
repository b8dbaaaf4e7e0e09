// The reconnect monitor's loop: wait an interval, and reconnect on the UI thread when down.
#include "brokers/net_socket_client_connection_monitor.h"

#include <chrono>

#include "ui/dispatch.h"

TNetSocketClientConnectionMonitor::TNetSocketClientConnectionMonitor(
    int32_t AInterval, std::function<bool()> AOnStatusCurrentConnection, std::function<void()> AOnReconnect)
    : FInterval(AInterval),
      FOnStatusCurrentConnection(std::move(AOnStatusCurrentConnection)),
      FOnReconnect(std::move(AOnReconnect)) {}

TNetSocketClientConnectionMonitor::~TNetSocketClientConnectionMonitor() {
  Terminate();
  if (thread_.joinable()) {
    WaitFor();
    thread_.join();
  }
}

void TNetSocketClientConnectionMonitor::Start() {
  thread_ = std::thread([this] {
    Execute();
    finished_.Set();
  });
}

void TNetSocketClientConnectionMonitor::Terminate() {
  {
    std::lock_guard lock(mutex_);
    terminated_ = true;
  }
  wake_.notify_all();
}

void TNetSocketClientConnectionMonitor::WaitFor() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) finished_.Wait();
}

std::string TNetSocketClientConnectionMonitor::FatalError() const {
  std::lock_guard lock(mutex_);
  return fatalError_;
}

void TNetSocketClientConnectionMonitor::Execute() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (wake_.wait_for(lock, std::chrono::milliseconds(FInterval), [this] { return terminated_; })) return;
    }
    if (!FOnStatusCurrentConnection || !FOnReconnect) {
      std::lock_guard lock(mutex_);
      fatalError_ = !FOnStatusCurrentConnection ? "The connection status check event has not been set!"
                                                : "The reconnect event has not been set!";
      return;
    }
    if (FOnStatusCurrentConnection() || FTryingConnect) continue;
    FTryingConnect = true;
    try {
      ui::Synchronize([this] {
        // The owner may have stopped the monitor while this waited for the UI thread (its own
        // wait for the monitor runs this hand-over).
        {
          std::lock_guard lock(mutex_);
          if (terminated_) return;
        }
        FInReconnect = true;
        try {
          FOnReconnect();
        } catch (...) {
          FInReconnect = false;
          throw;
        }
        FInReconnect = false;
      });
    } catch (...) {
      // A failed attempt (the peer is still down) is tried again after the next interval.
    }
    FTryingConnect = false;
  }
}
