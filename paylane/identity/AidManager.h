// Decides when the install id must be fetched: a stored id younger than a day is used as it is,
// anything else goes to the install-id service (see AidRequester). Not the transport or the
// storage themselves.
#pragma once

#include <memory>
#include <string>

class AidProtocolDelegate;

class AidManager {
 public:
  static std::shared_ptr<AidManager> instance();

  // "" when an argument is empty; the fresh stored id; else the id of a synchronous request.
  std::string value(const std::string& appName, const std::string& token, const std::string& dvcid);
  // Nothing when an argument is empty or the delegate missing; the fresh stored id as event 1001
  // at once; else an asynchronous request.
  void requestAid(const std::string& appName, const std::string& token, const std::string& dvcid,
                  const std::shared_ptr<AidProtocolDelegate>& delegate);

  // YES when (now - generation time) / 86400 is less than `days`.
  static bool isUpToDate(int days, double genTime);
};
