// Lends HTTP clients to the service's REST calls: an idle one when there is one, a new one when
// every client is busy, so that a slow exchange on one thread holds no call on another.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "net/http_client.h"

namespace service {

class RestHandles {
 public:
  // first is lent first; more clients are made over curl (the process's libcurl when null).
  RestHandles(net::HttpClient& first, const net::CurlLibrary* curl) : curl_(curl), idle_{&first} {}
  RestHandles(const RestHandles&) = delete;
  RestHandles& operator=(const RestHandles&) = delete;

  // One client for the length of a call, given back when the lease ends.
  class Lease {
   public:
    Lease(RestHandles& owner, net::HttpClient& client) : owner_(owner), client_(client) {}
    ~Lease() { owner_.GiveBack(client_); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    net::HttpClient& operator*() const { return client_; }
    net::HttpClient* operator->() const { return &client_; }

   private:
    RestHandles& owner_;
    net::HttpClient& client_;
  };

  Lease Lend();

 private:
  void GiveBack(net::HttpClient& client);

  const net::CurlLibrary* curl_;
  std::mutex mutex_;
  std::vector<net::HttpClient*> idle_;
  std::vector<std::unique_ptr<net::HttpClient>> made_;
};

}  // namespace service
