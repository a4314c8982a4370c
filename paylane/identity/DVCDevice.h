// The facade of the payment provider's device identity: the 24-character device identifier
// shared by the apps of a device, the server-issued install id per app name, and the app's team
// prefix. Every operation is a class method and may be called from any thread; none throws.
// Not the stores themselves: see DVCIDCommonUDID and DVCIDMain.
#pragma once

#include <memory>
#include <optional>
#include <string>

class AidProtocolDelegate;

class DVCDevice {
 public:
  // The device identifier; never empty. On trouble it answers one of the 24-character markers:
  // all "f" when no identifier could be made, all "e" when making one failed on the way.
  static std::string dvcid();

  // The install id of `appName` (offered to other callers; nothing in this app asks for it): the
  // stored one while it is less than a day old, else one fetched synchronously. "" on failure.
  static std::string aid(const std::string& appName, const std::string& token);
  // The same, reported to the delegate (see AidProtocolDelegate) instead of returned.
  static void aidAsync(const std::string& appName, const std::string& token,
                       const std::shared_ptr<AidProtocolDelegate>& delegate);

  // The first "."-separated part of the app's keychain access group, through an item with
  // account "bundleSeedID" that is added when missing; nil when it cannot be found.
  static std::optional<std::string> bundleSeedID();

  // Forgets the process-wide caches and the first-call check, as a new process would.
  static void resetForTesting();
};
