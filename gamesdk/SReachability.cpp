/*
 * Wraps a system reachability target, answering status queries at once and reporting changes
 * through a notification. Queries read the target's flags afresh and do not depend on the
 * notifier. startNotifier sets a callback and schedules the target on the current run loop, which
 * it remembers so that stopNotifier and the destructor unschedule from that same loop. The
 * notification carries no flags; an observer asks the watcher it receives for the status.
 */
#include "gamesdk/SReachability.h"

#include <netinet/in.h>

#include "gamesdk/SLog.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/NetworkReachability.h"

std::shared_ptr<SReachability> SReachability::reachabilityWithHostName(const std::string& hostName) {
  auto target = sc::NetworkReachability::createWithName(hostName);
  return target ? std::make_shared<SReachability>(std::move(target)) : nullptr;
}

std::shared_ptr<SReachability> SReachability::reachabilityWithAddress(const sockaddr* address) {
  auto target = sc::NetworkReachability::createWithAddress(address);
  return target ? std::make_shared<SReachability>(std::move(target)) : nullptr;
}

std::shared_ptr<SReachability> SReachability::reachabilityForInternetConnection() {
  sockaddr_in zero{};
  zero.sin_family = AF_INET;
  return reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&zero));
}

SReachability::SReachability(std::shared_ptr<sc::NetworkReachability> target)
    : target_(std::move(target)) {}

SReachability::~SReachability() {
  if (target_) {
    // The callback goes first, so a target that outlives this watcher no longer calls back for it.
    target_->setCallback(nullptr);
    if (runLoop_) target_->unscheduleFromRunLoop(runLoop_);
  }
}

bool SReachability::startNotifier() {
  if (!target_) return false;
  // A strong pointer here would form a cycle, since the watcher owns the target and the target
  // keeps the callback, and the destructor would not run.
  std::weak_ptr<ns::Object> weak = weak_from_this();
  bool ok = target_->setCallback([weak](sc::NetworkReachability&, std::uint32_t) {
    if (auto self = weak.lock())
      ns::NotificationCenter::defaultCenter()->post(kSNetworkReachabilityChangedNotification, self);
  });
  auto loop = ns::RunLoop::current();
  ok = ok && target_->scheduleWithRunLoop(loop);
  // Stored after success alone, so a failed start leaves nothing new to unschedule.
  if (ok) runLoop_ = loop;
  return ok;
}

void SReachability::stopNotifier() {
  if (!target_) return;
  if (runLoop_) target_->unscheduleFromRunLoop(runLoop_);
  runLoop_.reset();
}

SReachability::NetworkStatus SReachability::currentReachabilityStatus() const {
  std::uint32_t flags = 0;
  // Flags that cannot be read count as not reachable; connectionRequired answers false in the same
  // case.
  if (!target_ || !target_->getFlags(&flags)) return NotReachable;
  return networkStatusForFlags(flags);
}

bool SReachability::connectionRequired() const {
  std::uint32_t flags = 0;
  if (!target_ || !target_->getFlags(&flags)) return false;
  return flags & sc::kReachabilityFlagsConnectionRequired;
}

SReachability::NetworkStatus SReachability::networkStatusForFlags(std::uint32_t flags) {
  auto bit = [flags](std::uint32_t b, char c) { return (flags & b) ? c : '-'; };
  SLog(ns::format("Reachability Flag Status: %c%c %c%c%c%c%c%c%c %s\n",
                  bit(sc::kReachabilityFlagsIsWWAN, 'W'), bit(sc::kReachabilityFlagsReachable, 'R'),
                  bit(sc::kReachabilityFlagsTransientConnection, 't'),
                  bit(sc::kReachabilityFlagsConnectionRequired, 'c'),
                  bit(sc::kReachabilityFlagsConnectionOnTraffic, 'C'),
                  bit(sc::kReachabilityFlagsInterventionRequired, 'i'),
                  bit(sc::kReachabilityFlagsConnectionOnDemand, 'D'),
                  bit(sc::kReachabilityFlagsIsLocalAddress, 'l'),
                  bit(sc::kReachabilityFlagsIsDirect, 'd'), "networkStatusForFlags"));
  if (!(flags & sc::kReachabilityFlagsReachable)) return NotReachable;
  NetworkStatus status = NotReachable;
  if (!(flags & sc::kReachabilityFlagsConnectionRequired)) status = ReachableViaWiFi;
  // A connection that must first be made still counts when traffic can bring it up unaided:
  // reachable, connection required and on demand gives 1, but with intervention required as well
  // it stays 0.
  if ((flags & (sc::kReachabilityFlagsConnectionOnDemand | sc::kReachabilityFlagsConnectionOnTraffic)) &&
      !(flags & sc::kReachabilityFlagsInterventionRequired))
    status = ReachableViaWiFi;
  // Tested last so that cellular overrides the results above: reachable, connection required and
  // WWAN gives 2.
  if (flags & sc::kReachabilityFlagsIsWWAN) status = ReachableViaWWAN;
  return status;
}
