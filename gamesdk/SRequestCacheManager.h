// Keeps the game SDK server requests that must go out again once the network is there: a temp
// queue of failed requests (each resent once per pass, at most five tries in all) and a persisted
// queue of records in user defaults under "SRequestCache" (sent one at a time, dropped after a
// success or the fifth failed try). Two watchers start the passes when the network comes up.
// Main thread only. Not a general request scheduler.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gamesdk/SReachability.h"
#include "gamesdk/SRequestCache.h"

namespace ns {
struct Notification;
}

class SRequestCacheManager : public ns::Object {
 public:
  static constexpr const char* kStoreKey = "SRequestCache";

  static std::shared_ptr<SRequestCacheManager> getInstance();
  // Tests: a fresh instance replaces the process-wide one.
  static void resetForTesting();
  std::string className() const override { return "SRequestCacheManager"; }

  // The host the host watcher probes (only routes are looked at, nothing is sent).
  static std::string probeHostName() { return "example.com"; }

  void setup();
  void reachabilityChanged(const ns::Notification& notification);

  void addTempRequest(const SRequestPtr& request);
  void removeTempRequest(const SRequestPtr& request);
  void addRequestCache(const SRequestCachePtr& record);
  void removeRequestCache(const SRequestCachePtr& record);
  void removeRequestCacheByIdentifier(const std::string& identifier);
  void reloadRequestCaches();
  void updateRequestCaches();
  void clear();

  void sendTempRequest();
  void sendCacheRequest();
  void resendAllRequest();
  void resendAllTempRequest();
  void resendAllCacheRequest();

  bool networkIsConnected() const { return networkIsConnected_; }
  unsigned long maxRetryTimes() const { return maxRetryTimes_; }
  const SReachabilityPtr& hostReachability() const { return hostReachability_; }
  const SReachabilityPtr& internetReachability() const { return internetReachability_; }
  const std::vector<SRequestCachePtr>& requestCaches() const { return requestCaches_; }
  const std::vector<SRequestPtr>& tempRequestCaches() const { return tempRequestCaches_; }
  // A pass of either queue is under way: a request of it is out or its answer not yet handled.
  bool passRunning() const { return tempPassRunning_ || cachePassRunning_; }

 private:
  static std::shared_ptr<SRequestCacheManager> create();
  void networkCameUp();
  void sendNextTemp();

  bool networkIsConnected_ = false;
  unsigned long maxRetryTimes_ = 5;
  SReachabilityPtr hostReachability_;
  SReachabilityPtr internetReachability_;
  std::vector<SRequestCachePtr> requestCaches_;
  std::vector<SRequestPtr> tempRequestCaches_;
  // One pass of each queue at a time, so no request is ever in flight twice.
  bool tempPassRunning_ = false;
  bool cachePassRunning_ = false;
  // Requests of the running temp pass still to send; those queued during it wait for the next.
  std::vector<SRequestPtr> tempPass_;
};
