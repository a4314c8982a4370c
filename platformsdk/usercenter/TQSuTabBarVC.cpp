/*
 * Builds the user centre as a container of five tabs and handles the requests to leave it.
 * registerScenes makes the screens known to the storyboard and gives the floating button a maker
 * for the container. When the view loads, addChildVcs puts each tab's screen in its own
 * TQSuTabNav, which passes a root screen's dismissal to doBack. The container's own
 * dismissViewControllerAnimated is the gate: it acts only while a screen is presented or
 * isShouldDismiss is set.
 */
#include "platformsdk/usercenter/TQSuTabBarVC.h"

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/uikit/Nib.h"
#include "platformsdk/core/KPTHelperBtn.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQApi.h"
#include "platformsdk/core/TQSuSubNameVC.h"
#include "platformsdk/core/TQSuWebVC.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/NSString+URLEncode.h"
#include "platformsdk/uikit/TQNavigationController.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/uikit/UIImage+TQColor.h"
#include "platformsdk/usercenter/TQSuPtbVC.h"
#include "platformsdk/usercenter/TQSuStrategyVC.h"
#include "platformsdk/usercenter/TQSuUserVC.h"
#include "platformsdk/usercenter/TQSuWelfareVC.h"
#include "platformsdk/usercenter/TQSuWalletVC.h"

namespace {

// A tab's navigation controller. A tab's root screen leaves by dismissing its navigation
// controller; inside the container that would take the container away and leave the user
// centre's window over the game, so such a request closes the user centre instead.
class TQSuTabNav : public TQNavigationController {
 public:
  using TQNavigationController::TQNavigationController;

  void dismissViewControllerAnimated(bool animated, std::function<void()> completion) override {
    auto container = std::dynamic_pointer_cast<TQSuTabBarVC>(parentViewController());
    // With a screen presented over the tab or the container, the dismissal is meant for that
    // screen and takes the ordinary road, as it does outside the container.
    if (!container || presentedViewController() || container->presentedViewController()) {
      TQNavigationController::dismissViewControllerAnimated(animated, std::move(completion));
      return;
    }
    container->doBack();
    // Runs straight after doBack returns, without waiting for an animation.
    if (completion) completion();
  }
};

// Escapes what would break a query apart: "a&b" becomes "a%26b", so the value cannot start a
// parameter of its own.
std::string encoded(const std::string& value) {
  return ns::percentEncode(value, ns::AllowedCharacters::unreserved());
}

std::string text(const std::optional<std::string>& value) { return value.value_or(""); }

}  // namespace

void TQSuTabBarVC::registerScenes() {
  // Has to run before scene() or TQSuWebVC::instantiate() is asked for a screen; both have
  // fallbacks in addChildVcs for a scene that is not there.
  TQSuWebVC::registerScene();
  TQSuSubNameVC::registerScene();
  ui::Storyboard::registerScene(kStoryboard, "TQSuTabBarVC",
                                [] { return std::make_shared<TQSuTabBarVC>(); });
  ui::Storyboard::registerScene(kStoryboard, "TQSuUserVC",
                                [] { return std::make_shared<TQSuUserVC>(); });
  ui::Storyboard::registerScene(kStoryboard, "TQSuWalletVC",
                                [] { return std::make_shared<TQSuWalletVC>(); });
  ui::Storyboard::registerScene(kStoryboard, "TQSuPtbVC",
                                [] { return std::make_shared<TQSuPtbVC>(); });
  KPTHelperBtn::setUserCenterMaker(
      [](std::function<void()> logoutBlock, std::function<void()> backBlock) {
        return makeWithBlocks(std::move(logoutBlock), std::move(backBlock));
      });
}

std::shared_ptr<TQSuTabBarVC> TQSuTabBarVC::makeWithBlocks(std::function<void()> logoutBlock,
                                                           std::function<void()> backBlock) {
  auto container = std::make_shared<TQSuTabBarVC>();
  container->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
  // The blocks are read when the player leaves, not when the tabs are built, so the tabs go
  // through the container and hold no copies.
  container->logoutBlock = std::move(logoutBlock);
  container->backBlock = std::move(backBlock);
  return container;
}

void TQSuTabBarVC::viewDidLoad() {
  ui::TabBarController::viewDidLoad();
  const ui::Color grey = ui::Color::colorWithRed(250 / 255.0, 250 / 255.0, 250 / 255.0, 1);
  const auto& bar = tabBar();
  bar->backgroundImage = TQColor::imageWithColor(ui::Color::whiteColor());
  bar->shadowImage = TQColor::imageWithColor(grey);
  bar->setTintColor(XTExtention::colorWithHexString("#4988FD"));
  view()->setBackgroundColor(ui::Color::whiteColor());
  addChildVcs();
}

ui::ViewControllerPtr TQSuTabBarVC::scene(const std::string& identifier) {
  auto board = ui::Storyboard::storyboardWithName(kStoryboard);
  auto screen = board ? board->instantiateViewControllerWithIdentifier(identifier) : nullptr;
  // Notes the name of a scene that could not be made and still returns null, leaving the
  // replacement to the caller.
  if (!screen) unroutedScenes.push_back(identifier);
  return screen;
}

ui::ViewControllerPtr TQSuTabBarVC::welfareTab() { return std::make_shared<TQSuWelfareVC>(); }
ui::ViewControllerPtr TQSuTabBarVC::strategyTab() { return std::make_shared<TQSuStrategyVC>(); }

void TQSuTabBarVC::addChildVcs() {
  // The container owns the home screen through its tab, so a strong pointer in the home screen's
  // blocks would keep both alive for good.
  std::weak_ptr<TQSuTabBarVC> weak = std::static_pointer_cast<TQSuTabBarVC>(self());
  // The cast gives null for a missing scene and for one of another type alike, and the next line
  // then makes the screen directly.
  auto home = std::dynamic_pointer_cast<TQSuUserVC>(scene("TQSuUserVC"));
  if (!home) home = std::make_shared<TQSuUserVC>();
  home->logoutBlock = [weak] {
    if (auto me = weak.lock()) me->doLogout();
  };
  home->backBlock = [weak] {
    if (auto me = weak.lock()) me->doBack();
  };
  // A tab whose screen this build lacks keeps its place (the tab order is relied on), empty.
  auto orEmpty = [](ui::ViewControllerPtr screen) {
    return screen ? screen : std::make_shared<ui::ViewController>();
  };
  auto webTab = [](const std::string& name, const std::string& url) {
    auto page = TQSuWebVC::instantiate();
    if (!page) page = std::make_shared<TQSuWebVC>();
    page->name = name;
    page->url = url;
    return page;
  };
  addChildViewController(home, "我的", "tq_tabbar_one0", "tq_tabbar_one1");
  addChildViewController(orEmpty(welfareTab()), "福利", "tq_tabbar_two0", "tq_tabbar_two1");
  // The time is taken once, when the tabs are built, so the page's address and signature stay the
  // same for the life of this container.
  addChildViewController(webTab("任务", taskPageUrl(URLEncode::getNowTimeTimestamp())), "任务",
                         "tq_tabbar_three0", "tq_tabbar_three1");
  addChildViewController(orEmpty(strategyTab()), "攻略", "tq_tabbar_four0", "tq_tabbar_four1");
  addChildViewController(webTab("客服", servicePageUrl()), "客服", "tq_tabbar_five0",
                         "tq_tabbar_five1");
}

void TQSuTabBarVC::addChildViewController(const ui::ViewControllerPtr& screen,
                                          const std::string& title, const std::string& image,
                                          const std::string& selectedImage) {
  const auto& item = screen->tabBarItem();
  auto load = [](const std::string& name) {
    auto picture = TQColor::sdkImageNamed(name);
    // Keeps the pictures in their own colours; otherwise the bar would draw them in its tint. A
    // missing picture gives null and the tab shows its title alone.
    return picture ? picture->imageWithRenderingMode(ui::ImageRenderingMode::AlwaysOriginal)
                   : nullptr;
  };
  item->image = load(image);
  item->selectedImage = load(selectedImage);
  item->title = title;
  auto navigation = std::make_shared<TQSuTabNav>(screen);
  // A navigation controller shows its root screen's tab item.
  navigation->setTabBarItem(item);
  // Adds the navigation controller, not the screen, to the base container. That makes the
  // container its parent, which TQSuTabNav looks up when it is asked to dismiss.
  ui::TabBarController::addChildViewController(navigation);
}

void TQSuTabBarVC::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
  // With nothing presented, a request is dropped until isShouldDismiss is set, and its completion
  // is not called. While a screen is presented the request passes, as it is about that screen.
  if (!presentedViewController() && !isShouldDismiss) return;
  ui::TabBarController::dismissViewControllerAnimated(animated, std::move(completion));
}

void TQSuTabBarVC::doLogout() {
  // A second tap while the centre goes would tell the game to log out again.
  if (isShouldDismiss) return;
  // Keeps the container alive to the end of the method, since the owner's block may let go of the
  // last other reference.
  auto keep = self();
  // Set before the block runs: a logout asked for again from inside it returns at the check above,
  // and the dismissal below passes the gate.
  isShouldDismiss = true;
  if (logoutBlock) logoutBlock();
  dismissViewControllerAnimated(true, nullptr);
}

void TQSuTabBarVC::doBack() {
  auto keep = self();
  if (backBlock) backBlock();
  dismissViewControllerAnimated(true, nullptr);
}

// The same logintime string must go into the signed text and the address, which is why the caller
// passes it in. For a user "a b" the signature covers "a b" while the address carries "a%20b".
std::string TQSuTabBarVC::taskPageUrl(const std::string& logintime) {
  auto share = ShareVale::sharedInstance();
  const std::string user = TQValueText::textOrEmpty(share->userName());
  // Signed over the values as they are; the address carries them encoded.
  const std::string sign = URLEncode::md5String("username=" + user + "&appkey=" + kTaskAppKey +
                                                "&logintime=" + logintime);
  // The system's advertising identifier itself, even with tracking off.
  const std::string imel = text(dev::DeviceProfile::current()->advertisingIdentifier);
  return TQApi::apiBase() + "Agreement/rw?username=" + encoded(user) +
         "&device=ios&imel=" + encoded(imel) + "&gameid=" + encoded(text(share->gameID())) +
         "&logintime=" + encoded(logintime) + "&sign=" + sign;
}

// Carries no time and no signature. A missing channel or app id keeps its parameter, with an empty
// value.
std::string TQSuTabBarVC::servicePageUrl() {
  auto share = ShareVale::sharedInstance();
  return TQApi::apiBase() + "sdkservicesdk/sdk_kefu_index?username=" +
         encoded(TQValueText::textOrEmpty(share->userName())) +
         "&type=ios&cpsId=" + encoded(text(share->chanelid())) +
         "&appid=" + encoded(text(share->appID()));
}
