// Keeps the install id of each app name in the standard user defaults, with the time it was
// stored, and writes at once. Not a cache policy: see AidManager.
#pragma once

#include <memory>
#include <string>

class AidStorage {
 public:
  static std::shared_ptr<AidStorage> instance();

  // Stores the id and the current time.
  static void setAid(const std::string& aid, const std::string& appName);
  // "" when none is stored.
  static std::string aidValue(const std::string& appName);
  // Seconds since 1970; 0 when none is stored.
  static double aidGenTime(const std::string& appName);
  // Stores "" and 0.
  static void cleanAid(const std::string& appName);
};
