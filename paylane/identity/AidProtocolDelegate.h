// What an asynchronous install-id request reports: started (1000, with the old id), ready (1001,
// with the id), failed (1002, with the old id), could not start (1003, with the old id). Events
// come on the thread whose run loop runs the request (the caller's).
#pragma once

#include <string>

class AidProtocolDelegate {
 public:
  static constexpr int kStarted = 1000;
  static constexpr int kReady = 1001;
  static constexpr int kFailed = 1002;
  static constexpr int kCannotStart = 1003;

  virtual ~AidProtocolDelegate() = default;
  virtual void onAidEventChanged(int code, const std::string& aid) = 0;
};
