/*
 * Simulates the keyboard with one state record shared by the static methods of Keyboard. show()
 * works out the begin and end frames from the old state, updates the state, builds the window on
 * first use, fills the host and then posts the notifications. hide() runs the frames the other way
 * and keeps the window for the next show(), while reset() drops it together with the settings. The
 * state has no lock.
 */
#include "platform/uikit/Keyboard.h"

#include "platform/foundation/Value.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/UiNotifications.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

namespace ui {

namespace {

// The keyboard's own window, as the device has one while the keyboard is up: a window subclass
// holding a container view that holds the keyboard's host view. It takes only touches that land
// on the keyboard.
class KeyboardHostView : public View {
 public:
  using View::View;
  std::string className() const override { return "UIInputSetHostView"; }
};
class KeyboardContainerView : public View {
 public:
  using View::View;
  std::string className() const override { return "UIInputSetContainerView"; }
  Ptr hitTest(cg::Point p, const Event* e) override {
    auto hit = View::hitTest(p, e);
    // A touch inside the container but on none of its subviews gives null; returning the container
    // itself would claim touches outside the keyboard.
    return hit.get() == this ? nullptr : hit;
  }
};
class KeyboardWindow : public Window {
 public:
  KeyboardWindow() {
    setWindowLevel(10000000);
    // Clear and never key: views looking for the top or key window pass over it.
    setOpaque(false);
    setBackgroundColor(Color::clearColor());
  }
  std::string className() const override { return "UIRemoteKeyboardWindow"; }
  bool canBecomeKeyWindow() const override { return false; }
  View::Ptr hitTest(cg::Point p, const Event* e) override {
    auto hit = Window::hitTest(p, e);
    // Same rule one level up: the window is not a target itself, only what lies under the
    // container is.
    return hit.get() == this ? nullptr : hit;
  }
  std::shared_ptr<KeyboardContainerView> container;
  std::shared_ptr<KeyboardHostView> host;
};

struct State {
  double systemHeight = 216;
  double duration = 0.25;
  bool visible = false;
  // Height used by the last show(), kept apart from systemHeight so that setHeight() while the
  // keyboard is up changes neither the reported frame nor the one hide() starts from.
  double shownHeight = 0;
  // Outlives hide(), which is why Keyboard::window() checks `visible` before handing it out.
  std::shared_ptr<KeyboardWindow> window;
};
State& state() {
  static State s;
  return s;
}

// The host shows the responder's input view (a custom keyboard) across the keyboard's frame; the
// system keyboard has no views of its own.
void placeInputView(const std::shared_ptr<KeyboardHostView>& host,
                    const std::shared_ptr<View>& inputView) {
  for (const auto& v : host->subviews()) {
    if (v != inputView) v->removeFromSuperview();
  }
  if (!inputView) return;
  cg::Rect b = host->bounds();
  // Starts at 0, 0 because a subview's frame is in the host's coordinates, not the screen's.
  inputView->setFrame(cg::RectMake(0, 0, b.size.width, b.size.height));
  inputView->setAutoresizingMask(ViewAutoresizingFlexibleWidth);
  // Showing the same input view again leaves it where it is instead of adding it twice.
  if (inputView->superview() != host) host->addSubview(inputView);
}

cg::Rect frameFor(double height, bool visible) {
  cg::Rect screen = Screen::mainScreen()->bounds();
  // On a screen 800 high, a height of 216 gives y = 584 when visible and y = 800, just past the
  // bottom edge, when not.
  double y = visible ? screen.size.height - height : screen.size.height;
  return cg::RectMake(0, y, screen.size.width, height);
}

ns::Value userInfo(cg::Rect begin, cg::Rect end) {
  ns::Dictionary d;
  d.setObject(KeyboardFrameBeginUserInfoKey, ns::Value(std::make_shared<RectValue>(begin)));
  d.setObject(KeyboardFrameEndUserInfoKey, ns::Value(std::make_shared<RectValue>(end)));
  d.setObject(KeyboardAnimationDurationUserInfoKey, ns::Value(state().duration));
  d.setObject(KeyboardAnimationCurveUserInfoKey, ns::Value(7));
  d.setObject(KeyboardIsLocalUserInfoKey, ns::Value(true));
  return ns::Value(std::move(d));
}
}  // namespace

std::string RectValue::description() const { return "NSRect: " + cg::toString(rect); }

double Keyboard::height() { return state().systemHeight; }
void Keyboard::setHeight(double h) { state().systemHeight = h; }
double Keyboard::animationDuration() { return state().duration; }
void Keyboard::setAnimationDuration(double d) { state().duration = d; }
bool Keyboard::isVisible() { return state().visible; }

std::shared_ptr<Window> Keyboard::window() { return state().visible ? state().window : nullptr; }
cg::Rect Keyboard::frame() {
  return frameFor(state().visible ? state().shownHeight : state().systemHeight, state().visible);
}

void Keyboard::show(const std::shared_ptr<View>& inputView) {
  auto& s = state();
  // The input view must have its height before this call; placing it later overwrites its frame
  // with the host's size.
  double h = inputView ? inputView->frame().size.height : s.systemHeight;
  // Must be read before the state changes below. If the keyboard is already up, the move starts
  // from the height on show: from 216 to 300 on a screen 800 high, y goes from 584 to 500.
  // Otherwise it starts below the screen at the new height, so only y differs.
  cg::Rect begin = s.visible ? frameFor(s.shownHeight, true) : frameFor(h, false);
  cg::Rect end = frameFor(h, true);
  s.visible = true;
  s.shownHeight = h;
  if (!s.window) {
    s.window = std::make_shared<KeyboardWindow>();
    s.window->container = std::make_shared<KeyboardContainerView>(s.window->bounds());
    s.window->host = std::make_shared<KeyboardHostView>();
    s.window->container->addSubview(s.window->host);
    s.window->addSubview(s.window->container);
  }
  // The host gets its frame first, as placeInputView() copies the host's bounds.
  s.window->host->setFrame(end);
  placeInputView(s.window->host, inputView);
  s.window->setHidden(false);
  ns::Value info = userInfo(begin, end);
  // Posted after the state is updated, so an observer that asks for frame() or isVisible() gets
  // the end values. The "did" notification follows at once, without waiting for the animation
  // duration.
  postNotification(KeyboardWillChangeFrameNotification, nullptr, info);
  postNotification(KeyboardWillShowNotification, nullptr, info);
  postNotification(KeyboardDidShowNotification, nullptr, info);
}

void Keyboard::hide() {
  auto& s = state();
  // Hiding a keyboard that is down posts nothing.
  if (!s.visible) return;
  cg::Rect begin = frameFor(s.shownHeight, true);
  cg::Rect end = frameFor(s.shownHeight, false);
  s.visible = false;
  if (s.window) {
    // The window leaves the application's list with the keyboard.
    s.window->setHidden(true);
    Application::sharedApplication()->unregisterWindow(s.window.get());
    placeInputView(s.window->host, nullptr);
  }
  ns::Value info = userInfo(begin, end);
  postNotification(KeyboardWillChangeFrameNotification, nullptr, info);
  postNotification(KeyboardWillHideNotification, nullptr, info);
  postNotification(KeyboardDidHideNotification, nullptr, info);
}

void Keyboard::reset() {
  auto& s = state();
  if (s.window) {
    s.window->setHidden(true);
    Application::sharedApplication()->unregisterWindow(s.window.get());
    placeInputView(s.window->host, nullptr);
  }
  // Brings back the default height and duration and releases the window. Unlike hide(), this posts
  // no notifications.
  s = State{};
}

}  // namespace ui
