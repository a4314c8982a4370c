/*
 * Drives the shared application object through launch, activation, URL opening, window changes and
 * a full run of the main function, and checks the device, screen and photo album around it.
 * Delegates and observers append to lists, so a single comparison covers both which calls came and
 * in what order. The device profile and the class registry are static state reached from every
 * test, so the tests that change them restore them before they end. Answers given through a
 * callback arrive in a later turn, which `ui.settle()` lets run.
 */
#include "platform/uikit/Application.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/PhotoLibrary.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/Window.h"
#include "platform/device/DeviceProfile.h"
#include "testing/UiDriver.h"

namespace {

using Log = std::vector<std::string>;

// Adds an entry for each callback, so comparing the log checks the calls and their order together.
class Delegate : public ui::ApplicationDelegate {
 public:
  Log log;
  bool applicationDidFinishLaunchingWithOptions(ui::Application&, const ui::ApplicationOptions&) override {
    log.push_back("launch");
    return true;
  }
  void applicationWillResignActive(ui::Application&) override { log.push_back("resign"); }
  void applicationDidEnterBackground(ui::Application&) override { log.push_back("background"); }
  void applicationWillEnterForeground(ui::Application&) override { log.push_back("foreground"); }
  void applicationDidBecomeActive(ui::Application&) override { log.push_back("active"); }
  std::optional<bool> applicationOpenURL(ui::Application&, const std::string& url, const ui::ApplicationOptions&) override {
    log.push_back("open " + url);
    return url.rfind("game://", 0) == 0;
  }
};

class ApplicationTest : public ::testing::Test {
 protected:
  testkit::UiDriver ui;
  // Declared after the driver, so it is fetched once the driver exists and let go before the
  // driver is destroyed.
  std::shared_ptr<ui::Application> app = ui::Application::sharedApplication();
};

TEST_F(ApplicationTest, LifecycleEventsInThePlatformsOrder) {
  auto d = std::make_shared<Delegate>();
  app->setDelegate(d);
  Log posted;
  // No name is given, so notifications of every name posted for this application arrive. The
  // handler holds `posted` by reference and must be removed before that local goes away.
  auto token = ns::NotificationCenter::defaultCenter()->addObserver(std::nullopt, app.get(), [&](const ns::Notification& n) {
    posted.push_back(n.name);
  });
  app->launch();
  app->becomeActive();
  // From the active state this yields two events, resign and then background. Coming back takes
  // two calls: entering the foreground does not activate the application by itself.
  app->enterBackground();
  app->enterForeground();
  app->becomeActive();  // already active: nothing
  EXPECT_EQ(d->log, (Log{"launch", "active", "resign", "background", "foreground", "active"}));
  EXPECT_EQ(app->applicationState(), ui::ApplicationState::Active);
  EXPECT_EQ(posted, (Log{ui::ApplicationDidFinishLaunchingNotification, ui::ApplicationDidBecomeActiveNotification,
                         ui::ApplicationWillResignActiveNotification, ui::ApplicationDidEnterBackgroundNotification,
                         ui::ApplicationWillEnterForegroundNotification, ui::ApplicationDidBecomeActiveNotification}));
  ns::NotificationCenter::defaultCenter()->removeObserver(token);
  EXPECT_TRUE(app->handleOpenURL("game://pay?ok=1"));
  EXPECT_FALSE(app->handleOpenURL("other://x"));
  app->setDelegate(nullptr);
  EXPECT_FALSE(app->handleOpenURL("game://x")) << "no delegate: not handled";
}

TEST_F(ApplicationTest, OpeningUrlsAgainstInstalledApps) {
  struct Case {
    const char* url;
    bool opens;
  } cases[] = {
      {"https://example.com/update", true},
      {"TenvoBox://login", true},  // schemes compare without case
      {"weixin://pay", false},
      {"not a url", false},
      {"", false},
      {"://nothing", false},
  };
  // Installed in lower case but looked up below as "TenvoBox", so the match has to ignore case on
  // both sides; the removal further down relies on the same rule.
  app->installApp("tenvobox");
  for (const auto& c : cases) {
    EXPECT_EQ(app->canOpenURL(c.url), c.opens) << c.url;
    EXPECT_EQ(app->openURL(c.url), c.opens) << c.url;
  }
  // Just the URLs that opened are recorded, in call order and with their spelling kept. Each
  // appears once although canOpenURL was asked too, so asking leaves no record.
  EXPECT_EQ(app->openedURLs(), (std::vector<std::string>{"https://example.com/update", "TenvoBox://login"}));
  app->removeApp("TenvoBox");
  EXPECT_FALSE(app->canOpenURL("TenvoBox://login"));
  std::optional<bool> answer;
  app->openURL("weixin://x", {}, [&](bool ok) { answer = ok; });
  EXPECT_FALSE(answer) << "the answer comes later on the main queue";
  ui.settle();
  EXPECT_EQ(answer, false);
}

TEST_F(ApplicationTest, WindowOrderAndKeyStatus) {
  auto game = ui.showWindow();
  auto hud = std::make_shared<ui::Window>();
  // The higher level outweighs the order of showing: hud is shown before popup, yet comes after it
  // in the list.
  hud->setWindowLevel(ui::WindowLevelStatusBar);
  hud->setHidden(false);
  auto popup = std::make_shared<ui::Window>();
  popup->setHidden(false);
  EXPECT_EQ(app->windows(), (std::vector<std::shared_ptr<ui::Window>>{game, popup, hud})) << "level, then order shown";
  EXPECT_EQ(app->keyWindow(), game) << "showing a window does not make it key";
  popup->makeKeyWindow();
  EXPECT_TRUE(popup->isKeyWindow());
  EXPECT_FALSE(game->isKeyWindow());
  // Hiding the key window makes the application pick another. Both hud and game are visible, and
  // hud wins because its level puts it in front.
  popup->setHidden(true);
  EXPECT_EQ(app->keyWindow(), hud) << "key status passes to the front-most visible window";
  hud->setHidden(true);
  EXPECT_EQ(app->keyWindow(), game);
  game->makeKeyAndVisible();
  hud.reset();
  popup.reset();
  EXPECT_EQ(app->windows().size(), 1u) << "released windows leave the list";
}

TEST_F(ApplicationTest, ScreenAndDeviceComeFromTheProfile) {
  dev::DeviceProfile profile;
  profile.screenWidth = 375;
  profile.screenHeight = 667;
  profile.screenScale = 2;
  profile.safeAreaTop = 20;
  profile.safeAreaBottom = 0;
  profile.systemVersion = "10.3";
  dev::DeviceProfile::setCurrent(profile);
  auto screen = ui::Screen::mainScreen();
  EXPECT_EQ(screen->bounds(), cg::RectMake(0, 0, 375, 667));
  EXPECT_EQ(screen->scale(), 2);
  EXPECT_EQ(std::make_shared<ui::Window>()->frame(), screen->bounds()) << "a new window covers the screen";
  EXPECT_EQ(ui::Device::currentDevice()->systemVersion(), "10.3");
  // The profile says 2; the value set here replaces it for later reads.
  screen->setScale(3);
  EXPECT_EQ(screen->scale(), 3) << "an override wins";
  // The checks above use EXPECT, which does not end the test, so a failed one still reaches this
  // reset and the custom profile does not leak into later tests.
  dev::DeviceProfile::resetCurrent();

  auto device = ui::Device::currentDevice();
  device->setOrientation(ui::DeviceOrientation::LandscapeRight);
  // Both requests are kept in order as a history, while `orientation()` reports the latest.
  device->setOrientation(ui::DeviceOrientation::Portrait);
  EXPECT_EQ(device->requestedOrientations(),
            (std::vector<ui::DeviceOrientation>{ui::DeviceOrientation::LandscapeRight, ui::DeviceOrientation::Portrait}));
  EXPECT_EQ(device->orientation(), ui::DeviceOrientation::Portrait);
}

// Stops the main loop from inside the launch callback; otherwise ApplicationMain would go on
// running and the test would hang. The counter is static because ApplicationMain creates the
// instance itself, so the test has no object to ask beforehand.
class StoppingDelegate : public ui::ApplicationDelegate {
 public:
  static inline int launches = 0;
  bool applicationDidFinishLaunchingWithOptions(ui::Application&, const ui::ApplicationOptions&) override {
    ++launches;
    ui::stopApplicationMain();
    return true;
  }
};

TEST_F(ApplicationTest, ApplicationMainMakesTheDelegateByNameAndRunsUntilStopped) {
  // The key must equal the name passed to ApplicationMain, which finds the factory by that string
  // and not by the C++ type.
  ns::ClassRegistry::registerClass("StoppingDelegate", [] { return std::make_shared<StoppingDelegate>(); });
  // argv needs writable characters, so the name is copied into an array instead of pointing at a
  // literal. The null entry ends the list, as it does for a real `main`.
  char arg0[] = "app";
  char* argv[] = {arg0, nullptr};
  EXPECT_EQ(ui::ApplicationMain(1, argv, "StoppingDelegate"), 0);
  EXPECT_EQ(StoppingDelegate::launches, 1);
  // The delegate created from the name is still installed after ApplicationMain has returned.
  EXPECT_NE(std::dynamic_pointer_cast<StoppingDelegate>(app->delegate()), nullptr);
  ns::ClassRegistry::unregisterClass("StoppingDelegate");
  EXPECT_EQ(ui::ApplicationMain(1, argv, "StoppingDelegate"), 1) << "no such class";
}

TEST_F(ApplicationTest, SavingToThePhotoAlbumNeedsPermission) {
  auto shot = ui::Image::imageWithColor(ui::Color::whiteColor(), cg::Size{375, 812}, 3);
  std::vector<long> codes;
  // A null error becomes code 0, so success and failure fit in one list. The image check runs on
  // both paths: even a refused save hands the image back.
  auto record = [&](const ui::ImagePtr& image, const std::shared_ptr<ns::Error>& error) {
    EXPECT_EQ(image, shot);
    codes.push_back(error ? error->code() : 0);
  };
  ui::ImageWriteToSavedPhotosAlbum(shot, record);
  EXPECT_TRUE(codes.empty()) << "the answer comes in a later turn";
  // Lets the first save finish while permission still stands, so the switch to Denied affects the
  // second save alone.
  ui.settle();
  ui::PhotoLibrary::setAuthorizationStatus(ui::PhotoAuthorizationStatus::Denied);
  ui::ImageWriteToSavedPhotosAlbum(shot, record);
  ui.settle();
  EXPECT_EQ(codes, (std::vector<long>{0, ui::AssetsLibraryAccessUserDeniedError}));
  // Two saves were tried and one was stored; the denied one leaves nothing behind.
  EXPECT_EQ(ui::PhotoLibrary::savedImages().size(), 1u);
}

}  // namespace
