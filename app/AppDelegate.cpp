/*
 * Launches the app and relays its later events. At launch the platform SDK, the payment provider
 * and the nibs are set up first, then the window with the game page's controller, and last the
 * game SDK, which gets the app description. A small adapter turns the checkout's plain values into
 * the types the payment facade takes. The remaining event methods hand their event to
 * SPluginWrapper, and two of them also settle the answer the system gets.
 */
#include "app/AppDelegate.h"

#include "app/ZUGameWebViewController.h"
#include "gamesdk/DAZIV.h"
#include "gamesdk/SPluginWrapper.h"
#include "paylane/pay/PaylaneSDK.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "platformsdk/core/TQPayPlug.h"
#include "platformsdk/core/TavikPlatformSDK.h"
#include "platformsdk/usercenter/TQUserCenterNibs.h"

H5_REGISTER_CLASS(AppDelegate);

namespace {
// The checkout's Paylane channel and the "safepay" return reach the payment provider's facade.
class PaylaneSDKService : public PaylaneService {
 public:
  // An order that is not a string is passed on as nullopt, so the facade can tell a missing order
  // from an empty text.
  void payOrder(const ns::Value& orderString, const std::string& scheme,
                Callback callback) override {
    std::optional<std::string> order;
    if (orderString.isString()) order = orderString.stringValue();
    PaylaneSDK::defaultService()->payOrder(order, scheme, std::move(callback));
  }
  // The address arrives as text and is parsed here, because the facade works on a URL object.
  void processOrderWithPaymentResult(const std::string& url, Callback standbyCallback) override {
    PaylaneSDK::defaultService()->processOrderWithPaymentResult(ns::Url::URLWithString(url),
                                                                std::move(standbyCallback));
  }
  bool showsOwnPage() const override { return PaylaneSDK::defaultService()->showsOwnPage(); }
  void endPayment() override { PaylaneSDK::defaultService()->endPayment(); }
};
}  // namespace

ns::Value AppDelegate::appDescription() {
  return ns::Value(
      ns::Dictionary{{"name", "VezovER2"}, {"shortName", "vezover2"}, {"direction", "1"}});
}

void AppDelegate::installPaymentProvider() {
  // A second call changes nothing, since it finds the service set by the first.
  if (!TQPayPlug::paylaneService())
    TQPayPlug::setPaylaneService(std::make_shared<PaylaneSDKService>());
}

bool AppDelegate::applicationDidFinishLaunchingWithOptions(ui::Application& application,
                                                           const ui::ApplicationOptions& options) {
  // The platform SDK behind the facade, unless a test put its own in place.
  TavikPlatformSDK::installIfNone();
  installPaymentProvider();
  TQUserCenterNibs::registerAll();
  // The member keeps the window alive after this method returns.
  window_ = std::make_shared<ui::Window>(ui::Screen::mainScreen()->bounds());
  // The controller's view loads here, so the game callback is in place before the SDK starts.
  window_->setRootViewController(std::make_shared<ZUGameWebViewController>());
  window_->makeKeyAndVisible();

  ns::Value description = appDescription();
  auto sdk = DAZIV::getInstance();
  sdk->setDebug(false);
  sdk->initWithParams(description);
  // The plugins hear of the launch last, once the SDK has been given its description.
  SPluginWrapper::applicationDidFinishLaunchingWithOptions(application, options);
  return true;
}

void AppDelegate::applicationWillResignActive(ui::Application& application) {
  SPluginWrapper::applicationWillResignActive(application);
}

void AppDelegate::applicationDidEnterBackground(ui::Application& application) {
  SPluginWrapper::applicationDidEnterBackground(application);
}

void AppDelegate::applicationWillEnterForeground(ui::Application& application) {
  SPluginWrapper::applicationWillEnterForeground(application);
}

void AppDelegate::applicationDidBecomeActive(ui::Application& application) {
  SPluginWrapper::applicationDidBecomeActive(application);
}

void AppDelegate::applicationWillTerminate(ui::Application& application) {
  SPluginWrapper::applicationWillTerminate(application);
}

std::optional<bool> AppDelegate::applicationOpenURL(ui::Application& application,
                                                    const std::string& url,
                                                    const ui::ApplicationOptions& options) {
  // The answer does not depend on the plugins: the system is told true for every address.
  SPluginWrapper::applicationOpenURL(application, url, options);
  return true;
}

std::optional<unsigned> AppDelegate::applicationSupportedInterfaceOrientationsForWindow(
    ui::Application& application, const std::shared_ptr<ui::Window>& window) {
  // The plugins may name no mask, and portrait is then the answer. The test asks whether there is
  // a mask, not what it holds, so a mask of 0 would be passed on as 0.
  auto mask =
      SPluginWrapper::applicationSupportedInterfaceOrientationsForWindow(application, window);
  return mask ? static_cast<unsigned>(*mask) : ui::InterfaceOrientationMaskPortrait;
}
