// The application object: the shared instance with its delegate, lifecycle events (launch,
// activation, background, termination) posted as the platform's notifications, the window list and
// key window, status-bar orientation, and opening URLs against a registry of installed apps by URL
// scheme (tests install and remove apps and read what was opened). ApplicationMain runs the main
// run loop until it is stopped.
#pragma once

#include <functional>
#include <cstdint>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/uikit/Responder.h"

namespace ui {

class Window;

enum class ApplicationState { Active, Inactive, Background };

enum class InterfaceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };
enum InterfaceOrientationMask : unsigned {
  InterfaceOrientationMaskPortrait = 1 << 1,
  InterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
  InterfaceOrientationMaskLandscapeRight = 1 << 3,
  InterfaceOrientationMaskLandscapeLeft = 1 << 4,
  InterfaceOrientationMaskLandscape = (1 << 3) | (1 << 4),
  InterfaceOrientationMaskAll = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4),
  InterfaceOrientationMaskAllButUpsideDown = (1 << 1) | (1 << 3) | (1 << 4),
};

class Application;

// The platform's notification names.
inline constexpr const char* ApplicationDidFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* ApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* ApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* ApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* ApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* ApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* ApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* ApplicationDidChangeStatusBarOrientationNotification =
    "UIApplicationDidChangeStatusBarOrientationNotification";

// Launch options and open-URL options: key -> text value (source application, annotation).
using ApplicationOptions = std::map<std::string, std::string>;

class ApplicationDelegate : public Responder {
 public:
  std::string className() const override { return "AppDelegate"; }
  virtual bool applicationDidFinishLaunchingWithOptions(Application&, const ApplicationOptions&) { return true; }
  virtual void applicationWillResignActive(Application&) {}
  virtual void applicationDidEnterBackground(Application&) {}
  virtual void applicationWillEnterForeground(Application&) {}
  virtual void applicationDidBecomeActive(Application&) {}
  virtual void applicationWillTerminate(Application&) {}
  virtual void applicationDidReceiveMemoryWarning(Application&) {}
  // nullopt: not implemented.
  virtual std::optional<bool> applicationOpenURL(Application&, const std::string&, const ApplicationOptions&) {
    return std::nullopt;
  }
  virtual std::optional<unsigned> applicationSupportedInterfaceOrientationsForWindow(Application&,
                                                                                     const std::shared_ptr<Window>&) {
    return std::nullopt;
  }
  // The delegate's window property, when it has one.
  virtual std::shared_ptr<Window> window() const { return nullptr; }
};

class Application : public Responder {
 public:
  static std::shared_ptr<Application> sharedApplication();
  // Tests: forget windows, delegate, installed apps, opened URLs, state and first responder.
  static void resetForTesting();
  std::string className() const override { return "UIApplication"; }

  std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
  void setDelegate(const std::shared_ptr<ApplicationDelegate>& d) { delegate_ = d; }
  std::shared_ptr<Responder> nextResponder() const override { return delegate_; }

  ApplicationState applicationState() const { return state_; }
  // Back to front: by level, then by the order they became visible. Hidden windows are included.
  std::vector<std::shared_ptr<Window>> windows() const;
  std::shared_ptr<Window> keyWindow() const;

  InterfaceOrientation statusBarOrientation() const { return orientation_; }
  void setStatusBarOrientation(InterfaceOrientation o);
  bool isStatusBarHidden() const { return statusBarHidden_; }
  void setStatusBarHidden(bool h) { statusBarHidden_ = h; }
  // The status-bar style as its number (0 default, 1 light content, 3 dark content).
  int statusBarStyle() const { return statusBarStyle_; }
  void setStatusBarStyle(int style) { statusBarStyle_ = style; }
  double statusBarHeight() const;
  // What the delegate answers for a window, or the Info.plist default (all but upside down).
  unsigned supportedInterfaceOrientationsForWindow(const std::shared_ptr<Window>& window);
  bool networkActivityIndicatorVisible = false;
  long applicationIconBadgeNumber = 0;

  // Opening URLs. A URL opens when its scheme belongs to an installed app (http and https always
  // open in the browser). Every URL that opened is recorded.
  bool canOpenURL(const std::string& url) const;
  bool openURL(const std::string& url);
  void openURL(const std::string& url, const ApplicationOptions& options, std::function<void(bool)> completion);
  void installApp(const std::string& scheme);
  void removeApp(const std::string& scheme);
  const std::vector<std::string>& openedURLs() const { return opened_; }
  void clearOpenedURLs() { opened_.clear(); }

  // Lifecycle, driven by ApplicationMain and by tests.
  bool launch(const ApplicationOptions& options = {});
  void becomeActive();
  void resignActive();
  void enterBackground();   // resigns active first when active
  void enterForeground();   // then becomes active
  void terminate();
  void receiveMemoryWarning();

  // Background tasks (thread-safe): work that asks for time to finish; 0 is the invalid
  // identifier. The expiration handlers run when the grace time ends (expireBackgroundTasks).
  using BackgroundTaskIdentifier = std::uint64_t;
  static constexpr BackgroundTaskIdentifier BackgroundTaskInvalid = 0;
  BackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
  void endBackgroundTask(BackgroundTaskIdentifier identifier);
  std::size_t backgroundTaskCount() const;
  void expireBackgroundTasks();
  // An incoming URL (another app opened ours): the delegate's answer, false when not implemented.
  bool handleOpenURL(const std::string& url, const ApplicationOptions& options = {});

  // Internal: window bookkeeping.
  void registerWindow(const std::shared_ptr<Window>& w);
  void unregisterWindow(const Window* w);
  void setKeyWindow(const std::shared_ptr<Window>& w);
  void keyWindowHidden(const Window* w);
  unsigned long nextWindowOrder() { return ++windowOrder_; }

 private:
  void post(const char* name);
  std::shared_ptr<ApplicationDelegate> delegate_;
  ApplicationState state_ = ApplicationState::Inactive;
  std::vector<std::weak_ptr<Window>> windows_;
  mutable std::weak_ptr<Window> key_;
  InterfaceOrientation orientation_ = InterfaceOrientation::Portrait;
  bool statusBarHidden_ = false;
  int statusBarStyle_ = 0;
  std::set<std::string> installed_;
  std::vector<std::string> opened_;
  unsigned long windowOrder_ = 0;
  mutable std::mutex backgroundTasksLock_;
  std::map<BackgroundTaskIdentifier, std::function<void()>> backgroundTasks_;
  BackgroundTaskIdentifier nextBackgroundTask_ = 1;
  bool launched_ = false;
};

// Runs the application headless: sets the delegate, launches, becomes active and runs the main
// loop until stopApplicationMain(). Returns 0.
int ApplicationMain(int argc, char** argv, std::shared_ptr<ApplicationDelegate> delegate);
// The same with the delegate made by name through the class registry; returns 1 (logged) when no
// such class is registered or it is not an application delegate.
int ApplicationMain(int argc, char** argv, const std::string& delegateClassName);
// Ends the loop that ApplicationMain runs.
void stopApplicationMain();

// Runs the layout and display passes over every window now (the end-of-turn hook calls this).
void runLayoutAndDisplayPasses();

}  // namespace ui
