// The REST calls' HTTP clients: reused while idle, one more made for a call that finds all busy.
#include "service/rest_handles.h"

namespace service {

RestHandles::Lease RestHandles::Lend() {
  std::lock_guard lock(mutex_);
  if (idle_.empty()) {
    made_.push_back(curl_ ? std::make_unique<net::HttpClient>(*curl_) : std::make_unique<net::HttpClient>());
    idle_.push_back(made_.back().get());
  }
  net::HttpClient* client = idle_.back();
  idle_.pop_back();
  return Lease(*this, *client);
}

void RestHandles::GiveBack(net::HttpClient& client) {
  std::lock_guard lock(mutex_);
  idle_.push_back(&client);
}

}  // namespace service
