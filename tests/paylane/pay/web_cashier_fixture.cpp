/*
 * Prepares the process-wide state a cashier test runs on, and on teardown resets or overwrites it
 * so that the next test does not start with this one's values.
 */
#include <filesystem>

#include "WebCashierFixture.h"
#include "paylane/identity/DVCDevice.h"
#include "paylane/pay/MQPTrackManager.h"
#include "platform/foundation/UserDefaults.h"

namespace cashiertest {

WebCashierTest::WebCashierTest() {
  std::filesystem::copy(testkit::sourceTreePath("resources/PaylaneSDK.bundle"),
                        bundleDir + "/PaylaneSDK.bundle", std::filesystem::copy_options::recursive);
  ns::UserDefaults::standardUserDefaults()->registerDefaults(
      ns::Dictionary{{"UserAgent", ns::Value("TestAgent/1.0")}});
  window = ui_.showWindow();
  service->setDelegate(recorder);
  DVCDevice::resetForTesting();
  MQPTrackManager::resetForTesting();
  // Comes after the reset, so the transaction starts on a fresh manager.
  MQPTrackManager::shared()->transactionWillStart(std::string("trade_no=T1"));
  // Shared by the whole process and tied to this test's own server, hence the fixed address set
  // again on teardown.
  MQPWebVC::setProviderQuitPageURL(gateway.server().url("/?action=h5quit"));
}

WebCashierTest::~WebCashierTest() {
  // The service goes before the UI settles, so work left by its teardown can run before the shared
  // state below is reset.
  service.reset();
  ui_.settle();
  MQPTrackManager::resetForTesting();
  DVCDevice::resetForTesting();
  MQPWebVC::setProviderQuitPageURL("http://m.paylane.example/?action=h5quit");
  ns::UserDefaults::standardUserDefaults()->registerDefaults(
      ns::Dictionary{{"UserAgent", ns::Value("")}});
}

}  // namespace cashiertest
