/*
 * Makes one temporary folder per object and hands out numbered app homes in it, beside a single
 * device home. The constructor, `reinstall` and `use` publish a home through process-wide current
 * pointers, and the destructor clears those before it deletes the folder, so one object at a time
 * should be alive.
 */
#include "testing/TestHomes.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "platform/device/DeviceHome.h"
#include "platform/device/DeviceProfile.h"
#include "platform/device/NetworkInterfaces.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/AppHome.h"
#include "testing/ExitCleanup.h"

namespace h5test {

TestHomes::TestHomes() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  std::string pattern = base + "/h5-homes-XXXXXX";
  // mkdtemp fills in the six X's in place, so `pattern` names the real folder only once this call
  // succeeds.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  root_ = pattern;
  // The web engine's helpers write into an app home until they end, which is after the program.
  testkit::ExitCleanup::removeAtExit(root_);
  device_ = std::make_shared<dev::DeviceHome>(root_ + "/device");
  dev::DeviceHome::setCurrent(device_);
  dev::Pasteboard::resetForTesting();
  app_ = newAppHome();
  ns::AppHome::setCurrent(app_);
}

TestHomes::~TestHomes() {
  dev::Pasteboard::resetForTesting();
  dev::DeviceProfile::resetCurrent();
  dev::NetworkInterfaces::setFixedList(std::nullopt);
  ns::AppHome::setCurrent(nullptr);
  dev::DeviceHome::setCurrent(nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::shared_ptr<ns::AppHome> TestHomes::newAppHome() {
  // Numbers are not reused: the first home is app-1 and a reinstall gives app-2, so a late write
  // to the deleted home can't appear in the new one.
  return std::make_shared<ns::AppHome>(root_ + "/app-" + std::to_string(++appCount_));
}

std::shared_ptr<ns::AppHome> TestHomes::reinstall() {
  std::error_code ignored;
  std::filesystem::remove_all(app_->root(), ignored);
  app_ = newAppHome();
  ns::AppHome::setCurrent(app_);
  return app_;
}

std::shared_ptr<ns::AppHome> TestHomes::secondApp() { return newAppHome(); }

void TestHomes::use(const std::shared_ptr<ns::AppHome>& home) {
  app_ = home;
  ns::AppHome::setCurrent(home);
}

}  // namespace h5test
