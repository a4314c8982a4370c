// Shared set-up of the payment SDK tests: fresh homes, a main bundle with a known identifier and
// version, and a way to start a "new process" (keychain cache and defaults forgotten).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testing/TestHomes.h"

namespace paytest {

inline constexpr const char* kBundleId = "com.example.game";
inline constexpr const char* kBundleVersion = "42";

class PayTest : public ::testing::Test {
 protected:
  PayTest();
  ~PayTest() override;

  // Caches dropped and the defaults read again from their file.
  void newProcess();
  // Writes the main bundle's Info.plist (raw XML dictionary body) and reloads the bundle.
  void writeInfoPlist(const std::string& dictBody);

  h5test::TestHomes homes;
  std::string bundleDir;
};

}  // namespace paytest
