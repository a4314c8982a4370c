// Crash capture while a payment runs: an uncaught exception or a fatal signal (abort, illegal
// instruction, segmentation fault, floating-point error, bus error) is recorded into the payment
// log and written out, then the handlers that were there before take over. At most 20 reports
// per process. Not the log itself (MQPTrackManager).
#pragma once

#include <cstdint>
#include <string>

class MQPCrashHandler {
 public:
  // Remembers the current handlers and installs the capture's own; nothing when already active.
  static void beginTrack();
  // Puts the remembered handlers back; nothing when not active.
  static void stopTrack();
  static bool isTracking();

  // The uncaught-exception path (the process's terminate handler is the uncaught-exception
  // handler): reports, stops, then hands the exception to the remembered handler.
  static void handleException(const std::string& name, const std::string& reason);
  // The signal path; async-signal-safe.
  static void handleSignal(int signal);

  // Reports numbered so far in this process (never reset).
  static std::int32_t reportsMade();
  // Tests: numbers the next report as the process's first.
  static void resetReportsForTesting();
  static constexpr std::int32_t kMaxReports = 20;
};
