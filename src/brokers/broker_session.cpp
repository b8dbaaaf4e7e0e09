// The broker connections: their registry by broker, their end, their buys and their clock.
#include "brokers/broker_session.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>

#include "brokers/pending_requests.h"
#include "brokers/unanswered_buys.h"
#include "sys/clock.h"

namespace {

std::mutex& RegistryUse() {
  static std::mutex use;
  return use;
}
// Never released: sessions may still be ended while the process exits.
std::map<std::string, std::shared_ptr<BrokerSession>>& Registry() {
  static auto* sessions = new std::map<std::string, std::shared_ptr<BrokerSession>>;
  return *sessions;
}

std::atomic<uint64_t> g_serials{0};

int64_t Now() {
  return static_cast<int64_t>(sys::UnixMilliseconds());
}

}  // namespace

std::shared_ptr<BrokerSession> BrokerSession::Begin(const std::string& broker, const std::string& account,
                                                    const std::string& accountType,
                                                    std::optional<int64_t> appId) {
  auto session = std::make_shared<BrokerSession>(broker, account, accountType, appId, ++g_serials, Now());
  std::shared_ptr<BrokerSession> earlier;
  {
    std::lock_guard use(RegistryUse());
    earlier = std::exchange(Registry()[broker], session);
  }
  if (earlier) earlier->End();
  return session;
}

std::shared_ptr<BrokerSession> BrokerSession::Current(const std::string& broker) {
  std::shared_ptr<BrokerSession> session;
  {
    std::lock_guard use(RegistryUse());
    const auto it = Registry().find(broker);
    if (it != Registry().end()) session = it->second;
  }
  if (session && session->Ended()) return nullptr;
  return session;
}

void BrokerSession::EndCurrent(const std::string& broker) {
  if (auto session = Current(broker)) session->End();
}

BrokerSession::BrokerSession(std::string broker, std::string account, std::string accountType,
                             std::optional<int64_t> appId, uint64_t serial, int64_t startedAt)
    : Broker(std::move(broker)),
      Account(std::move(account)),
      AccountType(std::move(accountType)),
      AppId(appId),
      Serial(serial),
      StartedAt(startedAt) {}

bool BrokerSession::Ended() const {
  return ended_.IsSet();
}

int64_t BrokerSession::EndedAt() const {
  std::lock_guard lock(mutex_);
  return endedAt_;
}

bool BrokerSession::WaitForEnd(std::chrono::milliseconds wait) const {
  return ended_.WaitFor(wait);
}

void BrokerSession::End() {
  {
    std::lock_guard lock(mutex_);
    if (endedAt_ != 0) return;
    endedAt_ = std::max<int64_t>(Now(), 1);
    // Queued under the guard AddBuy writes under: a buy recorded before this reaches its row first.
    if (!buys_.empty()) unanswered::ConnectionEnded(Broker, buys_, endedAt_);
  }
  ended_.Set();
  EndPendingRequestsOf(*this);
}

void BrokerSession::AddBuy(uint64_t requestId, const std::function<void(int64_t endedAt)>& write) {
  std::lock_guard lock(mutex_);
  buys_.insert(requestId);
  write(endedAt_);
}

bool BrokerSession::Carried(uint64_t requestId) const {
  std::lock_guard lock(mutex_);
  return buys_.count(requestId) != 0;
}

void BrokerSession::NoteBrokerTime(int64_t brokerSeconds, int64_t askedAt, int64_t answeredAt) {
  // The broker read its clock somewhere between the question and the answer, and wrote the whole
  // second: its time then lay within [brokerSeconds, brokerSeconds + 1) s.
  const int64_t middle = askedAt + (answeredAt - askedAt) / 2;
  BrokerClock clock{brokerSeconds * 1000 + 500 - middle, 500 + (answeredAt - askedAt + 1) / 2};
  std::lock_guard lock(mutex_);
  // The narrower of two measurements is kept.
  if (!clock_ || clock.Uncertainty < clock_->Uncertainty) clock_ = clock;
}

std::optional<BrokerClock> BrokerSession::Clock() const {
  std::lock_guard lock(mutex_);
  return clock_;
}

bool BrokerSession::AskLookup() {
  std::lock_guard lock(mutex_);
  return !std::exchange(lookupAsked_, true);
}

void BrokerSession::LookupBegun() {
  std::lock_guard lock(mutex_);
  lookupAsked_ = false;
}
