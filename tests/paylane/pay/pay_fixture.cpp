/*
 * Sets up a main bundle under the fixture's home root and resets process-wide state around each
 * payment test. The constructor writes an Info.plist with the bundle id and version, then calls
 * newProcess() to reset the keychain bindings and the standard user defaults. The destructor
 * resets both again and clears the bundle path.
 */
#include <filesystem>
#include <fstream>

#include "PayFixture.h"
#include "paylane/pay/APKKeychainBindingsController.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

namespace paytest {

PayTest::PayTest() : bundleDir(homes.root() + "/Main.app") {
  std::filesystem::create_directories(bundleDir);
  writeInfoPlist(std::string("<key>CFBundleIdentifier</key><string>") + kBundleId +
                 "</string><key>CFBundleVersion</key><string>" + kBundleVersion + "</string>");
  newProcess();
}

PayTest::~PayTest() {
  APKKeychainBindingsController::resetForTesting();
  ns::UserDefaults::resetStandardUserDefaults();
  ns::Bundle::setMainBundlePath("");
}

void PayTest::newProcess() {
  APKKeychainBindingsController::resetForTesting();
  ns::UserDefaults::resetStandardUserDefaults();
}

void PayTest::writeInfoPlist(const std::string& dictBody) {
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // bundle path is set.
  std::ofstream(bundleDir + "/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" << dictBody
      << "</dict></plist>\n";
  ns::Bundle::setMainBundlePath(bundleDir);
}

}  // namespace paytest
