// The security SDK's on-device error log: one file a day under Library/errorlog, restarted when a
// line would take it past 51200 bytes, and uploaded to the gateway one earlier-day file at a time.
// Not a general logging facility.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Value.h"

class ASSLogger {
 public:
  static std::shared_ptr<ASSLogger> sharedInstance();
  ASSLogger();

  void initializeWithArgs(const ns::Value& args);
  static std::string limitedLengthString(const std::string& string);
  void addLogWithMessage(const std::string& message);
  void internal_addLog(const std::string& message);
  static std::string getCurrentFileName(ns::Date date);
  void addLogWithMessage(const std::string& message, const std::string& fileName);
  ns::Data generateMessage(const std::string& message) const;
  // Queues an upload when the gateway host is reachable other than over a cellular link.
  void uploadLog();
  void uploadLogCertified();
  static std::optional<std::string> generateJsonMessage(const std::optional<std::string>& text);

  std::optional<std::string> loggerInfo() const;
  const std::shared_ptr<ns::OperationQueue>& queue() const { return queue_; }
  // The folder the day files live in.
  static std::optional<std::string> logFolder();

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> loggerInfo_;
  std::shared_ptr<ns::OperationQueue> queue_;
};

class ASSLogUpdater {
 public:
  bool updateLog(const std::optional<std::string>& payload);
};

class TSCENTERBugTrackMessageService {
 public:
  ns::Value logCollect(const std::optional<std::string>& payload);
};
