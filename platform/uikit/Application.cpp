/*
 * Keeps the shared application object and drives it through launch, activation, background and
 * termination. A lifecycle step updates its state first if it has any to change, then calls the
 * delegate, then posts the notification, so observers run after the delegate. Windows are held
 * weakly, and key status moves between them through setKeyWindow() and keyWindowHidden().
 * ApplicationMain() queues launch and activation on the main run loop and blocks there until
 * stopApplicationMain(). Only the background-task table is guarded by a lock.
 */
#include "platform/uikit/Application.h"

#include <algorithm>

#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextUtils.h"
#include "platform/uikit/Log.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/UiLoop.h"
#include "platform/uikit/UiNotifications.h"
#include "platform/uikit/Window.h"

namespace ui {

namespace {
// Never destroyed: windows released during exit still unregister from it.
std::shared_ptr<Application>& shared() {
  static auto* app = new std::shared_ptr<Application>(std::make_shared<Application>());
  return *app;
}

std::string schemeOf(const std::string& url) {
  auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return "";
  std::string scheme = url.substr(0, colon);
  for (char c : scheme) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return "";
  }
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return "";
  return ns::text::asciiLowercase(scheme);
}
}  // namespace

std::shared_ptr<Application> Application::sharedApplication() { return shared(); }

void Application::resetForTesting() {
  if (auto fr = Responder::currentFirstResponder()) {
    Responder::setResignForced(true);
    fr->resignFirstResponder();
    Responder::setResignForced(false);
  }
  auto old = shared();
  shared() = std::make_shared<Application>();
  // Old windows stay alive only as long as their owners keep them; they no longer count.
  (void)old;
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
  std::vector<std::shared_ptr<Window>> out;
  for (const auto& w : windows_) {
    if (auto s = w.lock()) out.push_back(s);
  }
  // Windows given as (level, order) (0, 5), (1, 2), (0, 3) come out as (0, 3), (0, 5), (1, 2):
  // level outweighs order, and the last element is front-most.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a->windowLevel() != b->windowLevel()) return a->windowLevel() < b->windowLevel();
    return a->visibleOrder() < b->visibleOrder();
  });
  return out;
}

std::shared_ptr<Window> Application::keyWindow() const {
  if (auto k = key_.lock()) return k;
  return nullptr;
}

void Application::registerWindow(const std::shared_ptr<Window>& w) {
  for (const auto& x : windows_) {
    if (x.lock() == w) return;
  }
  // Dead entries are swept out here too, so the list doesn't grow with windows that are gone.
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [](const auto& x) { return x.expired(); }),
                 windows_.end());
  windows_.push_back(w);
}

// Takes a raw pointer because a window being destroyed can no longer be locked; its entry then
// goes as an expired one.
void Application::unregisterWindow(const Window* w) {
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                [w](const auto& x) {
                                  auto s = x.lock();
                                  return !s || s.get() == w;
                                }),
                 windows_.end());
  // A released key window hands key status on (done lazily: the weak pointer is already gone).
  if (key_.expired()) keyWindowHidden(w);
}

void Application::setKeyWindow(const std::shared_ptr<Window>& w) {
  auto old = key_.lock();
  if (old == w) return;
  // Replaced before either window is told, so keyWindow() already answers with the new one inside
  // both callbacks. A null w just clears the key.
  key_ = w;
  if (old) old->resignKeyWindow();
  if (w) w->becomeKeyWindow();
}

void Application::keyWindowHidden(const Window* w) {
  auto current = key_.lock();
  // Hiding a window that isn't key changes nothing while another one holds key status.
  if (current && current.get() != w) return;
  // Key status passes to the front-most visible window, if any.
  auto list = windows();
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    // Searches from the front. The window going away is ruled out by pointer, whatever its hidden
    // flag says at this moment. setKeyWindow() then resigns the old key window, so that is done by
    // hand only when no successor is found.
    if ((*it).get() != w && !(*it)->isHidden() && (*it)->canBecomeKeyWindow()) {
      setKeyWindow(*it);
      return;
    }
  }
  key_.reset();
  if (current) current->resignKeyWindow();
}

void Application::setStatusBarOrientation(InterfaceOrientation o) {
  if (o == orientation_) return;
  // Stored before posting, so observers read the new orientation; setting the same value again
  // posts nothing.
  orientation_ = o;
  postNotification(ApplicationDidChangeStatusBarOrientationNotification, shared_from_this());
}

double Application::statusBarHeight() const {
  if (statusBarHidden_) return 0;
  double top = Screen::mainScreen()->safeAreaInsets().top;
  // An inset of 44 gives 44; a screen without a top inset falls back to 20.
  return top > 0 ? top : 20;
}

unsigned Application::supportedInterfaceOrientationsForWindow(const std::shared_ptr<Window>& window) {
  if (delegate_) {
    if (auto m = delegate_->applicationSupportedInterfaceOrientationsForWindow(*this, window)) return *m;
  }
  return InterfaceOrientationMaskAllButUpsideDown;
}

bool Application::canOpenURL(const std::string& url) const {
  std::string scheme = schemeOf(url);
  if (scheme.empty()) return false;
  if (scheme == "http" || scheme == "https") return true;
  // installApp() and removeApp() lowercase their schemes as schemeOf() does, so the match ignores
  // case.
  return installed_.count(scheme) > 0;
}

bool Application::openURL(const std::string& url) {
  if (!canOpenURL(url)) return false;
  opened_.push_back(url);
  return true;
}

void Application::openURL(const std::string& url, const ApplicationOptions&, std::function<void(bool)> completion) {
  // The URL is opened and recorded before this returns; only the answer is put off.
  bool ok = openURL(url);
  // The platform answers on the main queue, after the call returns.
  if (completion) loop::post([completion = std::move(completion), ok] { completion(ok); });
}

void Application::installApp(const std::string& scheme) {
  installed_.insert(ns::text::asciiLowercase(scheme));
}

void Application::removeApp(const std::string& scheme) {
  installed_.erase(ns::text::asciiLowercase(scheme));
}

void Application::post(const char* name) { postNotification(name, shared_from_this()); }

bool Application::launch(const ApplicationOptions& options) {
  if (launched_) return true;
  // Set before the delegate runs, so a nested or repeated launch returns true without launching
  // again.
  launched_ = true;
  // Holds the application through the callbacks, even if one of them replaces the shared instance.
  // The other lifecycle methods do the same.
  auto keep = shared_from_this();
  bool ok = true;
  if (delegate_) ok = delegate_->applicationDidFinishLaunchingWithOptions(*this, options);
  post(ApplicationDidFinishLaunchingNotification);
  return ok;
}

void Application::becomeActive() {
  if (state_ == ApplicationState::Active) return;
  auto keep = shared_from_this();
  state_ = ApplicationState::Active;
  if (delegate_) delegate_->applicationDidBecomeActive(*this);
  post(ApplicationDidBecomeActiveNotification);
}

void Application::resignActive() {
  if (state_ != ApplicationState::Active) return;
  auto keep = shared_from_this();
  state_ = ApplicationState::Inactive;
  if (delegate_) delegate_->applicationWillResignActive(*this);
  post(ApplicationWillResignActiveNotification);
}

void Application::enterBackground() {
  if (state_ == ApplicationState::Background) return;
  // An active application thus passes through Inactive, with the resign callbacks first; an
  // inactive one goes straight on, as resignActive() returns early.
  resignActive();
  auto keep = shared_from_this();
  state_ = ApplicationState::Background;
  if (delegate_) delegate_->applicationDidEnterBackground(*this);
  post(ApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
  if (state_ != ApplicationState::Background) return;
  auto keep = shared_from_this();
  // Left at Inactive because becomeActive() returns early only when already Active; observers see
  // will-enter-foreground, then did-become-active.
  state_ = ApplicationState::Inactive;
  if (delegate_) delegate_->applicationWillEnterForeground(*this);
  post(ApplicationWillEnterForegroundNotification);
  becomeActive();
}

void Application::terminate() {
  auto keep = shared_from_this();
  if (delegate_) delegate_->applicationWillTerminate(*this);
  post(ApplicationWillTerminateNotification);
}

void Application::receiveMemoryWarning() {
  auto keep = shared_from_this();
  if (delegate_) delegate_->applicationDidReceiveMemoryWarning(*this);
  post(ApplicationDidReceiveMemoryWarningNotification);
}

Application::BackgroundTaskIdentifier Application::beginBackgroundTaskWithExpirationHandler(
    std::function<void()> handler) {
  std::lock_guard guard(backgroundTasksLock_);
  // Counting starts at 1, so the first identifier can't be mistaken for BackgroundTaskInvalid,
  // which is 0.
  BackgroundTaskIdentifier id = nextBackgroundTask_++;
  backgroundTasks_[id] = std::move(handler);
  return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) {
  std::lock_guard guard(backgroundTasksLock_);
  // An unknown or already ended identifier is simply ignored.
  backgroundTasks_.erase(identifier);
}

std::size_t Application::backgroundTaskCount() const {
  std::lock_guard guard(backgroundTasksLock_);
  return backgroundTasks_.size();
}

void Application::expireBackgroundTasks() {
  std::vector<std::function<void()>> handlers;
  {
    std::lock_guard guard(backgroundTasksLock_);
    // Copied, not run in place: a handler calling endBackgroundTask() would lock the same mutex
    // again and erase from the map being walked. Entries remain until their tasks are ended.
    for (auto& [id, handler] : backgroundTasks_) handlers.push_back(handler);
  }
  // Handlers end their own tasks; they run without the lock held.
  for (auto& handler : handlers) {
    if (handler) handler();
  }
}

bool Application::handleOpenURL(const std::string& url, const ApplicationOptions& options) {
  if (!delegate_) return false;
  auto keep = shared_from_this();
  return delegate_->applicationOpenURL(*this, url, options).value_or(false);
}

namespace {
std::weak_ptr<ns::RunLoop>& mainLoopRunning() {
  static std::weak_ptr<ns::RunLoop> l;
  return l;
}
}  // namespace

int ApplicationMain(int, char**, std::shared_ptr<ApplicationDelegate> delegate) {
  auto app = Application::sharedApplication();
  app->setDelegate(delegate);
  auto loop = ns::RunLoop::main();
  // Held weakly, so stopApplicationMain() does nothing before a loop has been started or once it
  // is gone.
  mainLoopRunning() = loop;
  // Launching happens in the loop's first turn, as on the device.
  loop->post([app] {
    app->launch();
    app->becomeActive();
  });
  loop->run();
  return 0;
}

int ApplicationMain(int argc, char** argv, const std::string& delegateClassName) {
  auto delegate = ns::ClassRegistry::create<ApplicationDelegate>(delegateClassName);
  // Fails before the shared application or the run loop is touched.
  if (!delegate) {
    log("Unable to instantiate the UIApplication delegate class '" + delegateClassName + "'");
    return 1;
  }
  return ApplicationMain(argc, argv, delegate);
}

void stopApplicationMain() {
  if (auto l = mainLoopRunning().lock()) l->stop();
}

void runLayoutAndDisplayPasses() {
  auto app = Application::sharedApplication();
  // A snapshot of strong references: windows stay alive through both passes, and one created
  // during layout isn't in it.
  auto windows = app->windows();
  // All windows are laid out before the first is drawn, so layout in one window can still affect
  // another. Hidden windows are laid out as well but not drawn.
  for (const auto& w : windows) w->layoutSubtreeIfNeeded();
  for (const auto& w : windows) {
    if (!w->isHidden()) w->displaySubtreeIfNeeded();
  }
}

}  // namespace ui
