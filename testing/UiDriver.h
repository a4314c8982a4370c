// Drives the headless view layer the way a person would, for tests: finds views by text, class or
// tag in the visible windows (front window first), taps through hit-testing (so recognisers,
// controls and the responder chain all take part), types into text inputs, drags, answers alerts
// by title or index, advances the manual clock, and prints the window stack and view trees as text
// for failure messages. A touch goes only where a finger would land: a view or point that a window
// in front would receive is not tapped, typed into or dragged. One driver per test: it installs a manual clock and resets the
// application, alerts and keyboard, and undoes that when it goes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

namespace testkit {

class UiDriver {
 public:
  UiDriver();
  // Attaches to a running application instead (a scripted player in the app): its clock, loop
  // and state are left alone, and settling is left to the running loop.
  struct Attached {};
  explicit UiDriver(Attached);
  ~UiDriver();
  UiDriver(const UiDriver&) = delete;
  UiDriver& operator=(const UiDriver&) = delete;

  const std::shared_ptr<ns::ManualClock>& clock() const { return clock_; }
  // Runs the main loop until nothing is due now (queued work, due timers, the layout pass).
  void settle();
  // Moves the clock (running what falls due on the way), then settles.
  void advance(double seconds);

  // A visible window of screen size (made key when `key`), kept alive by the driver.
  std::shared_ptr<ui::Window> showWindow(bool key = true);
  // Visible windows, front first.
  std::vector<std::shared_ptr<ui::Window>> visibleWindows() const;
  std::shared_ptr<ui::Window> frontWindow() const;

  // Finding views in the visible windows, front window first, depth first, front-most subviews
  // first. Text matches a label's text, a button's current title, a text field's text or
  // placeholder, or a text view's text exactly. Hidden views (or under a hidden ancestor) are
  // not found.
  ui::View::Ptr findByText(const std::string& text) const;
  std::vector<ui::View::Ptr> findAllByText(const std::string& text) const;
  ui::View::Ptr findByTag(long tag) const;
  ui::View::Ptr findByClassName(const std::string& name) const;
  ui::View::Ptr findFirst(const std::function<bool(const ui::View&)>& match) const;
  // The text of a toast on the screen now (a label on a black box), or empty when none shows.
  std::string toastText() const;
  template <typename T>
  std::shared_ptr<T> find() const {
    return std::dynamic_pointer_cast<T>(findFirst([](const ui::View& v) { return dynamic_cast<const T*>(&v) != nullptr; }));
  }

  // Whether a touch at the view's centre would reach it now: it shows, in a visible window that
  // no window in front takes the touch from, and hit-testing lands on it, inside it, or on the
  // ancestor that takes its touches (a label in a button).
  bool canTap(const ui::View::Ptr& view) const;
  // Taps the centre of the view in its window when a touch there would reach it (canTap);
  // answers whether the view took the touch (not one its screen ignored, as during a navigation
  // transition).
  bool tap(const ui::View::Ptr& view);
  bool tapText(const std::string& text);
  // Taps a point of the screen: the front-most visible window that takes a touch there gets it.
  // With `window` the point is in its coordinates, and the tap is refused when a window in front
  // of it would take the touch.
  bool tapAt(cg::Point point, const std::shared_ptr<ui::Window>& window = nullptr);
  // Drags from the view's centre in its window, unless a window in front would take that touch.
  bool drag(const ui::View::Ptr& view, cg::Point by, int steps = 5);
  // Whether something on the screen still moves: a block animation, a navigation transition, a
  // presentation or a dismissal. A screen at rest has none.
  static bool transitionsRunning();

  // Typing goes to the first responder (a text field or text view); typeInto taps the input first.
  // None of them types, deletes or presses return in an input that a window in front covers (the
  // keyboard's own window aside: its keys are where one types). Each answers whether the input
  // took it. Return in a text view types a line break.
  bool type(const std::string& text);
  bool typeInto(const ui::View::Ptr& input, const std::string& text);
  bool deleteBackward(int times = 1);
  bool pressReturn();

  // Alerts: the front-most alert view or presented alert controller. An answer is refused when a
  // window in front covers the alert's button (the keyboard's window aside). An alert view's
  // button is tapped where it shows, as a finger would.
  std::shared_ptr<ui::AlertView> alertView() const;
  std::shared_ptr<ui::AlertController> alertController() const;
  // Title and message of whichever alert is in front; empty when none.
  std::string alertTitle() const;
  std::string alertMessage() const;
  std::vector<std::string> alertButtons() const;
  bool answerAlert(const std::string& buttonTitle);
  bool answerAlert(long index);

  // Text dumps: the window stack with each window's view tree, one view per indented line.
  std::string describe() const;
  static std::string describe(const ui::View::Ptr& view);
  // Draws a window (the front-most visible one when null) into a PNG file; false when there is
  // no window or the file cannot be written.
  bool saveWindowPNG(const std::string& path, const std::shared_ptr<ui::Window>& window = nullptr) const;
  // What the screen shows (every visible window, the keyboard's included), as a PNG.
  bool saveScreenPNG(const std::string& path) const;
  // For failure messages: the text dump, and the front window saved as a PNG under the folder
  // in $H5_UI_SNAPSHOTS (else the system's temporary folder), named after `name`.
  std::string failureReport(const std::string& name) const;

 private:
  // The front-most visible window that takes a touch at the screen point (passing over the
  // keyboard's window when `overKeyboard`).
  std::shared_ptr<ui::Window> windowTakingTouchAt(cg::Point screenPoint,
                                                  bool overKeyboard = false) const;
  // Whether no window in front of the view's own (the keyboard's aside) takes a touch at its
  // centre: what typing and answering an alert ask for.
  bool uncovered(const ui::View::Ptr& view) const;
  // The first responder when it is a text input (a text field or text view) that no window in
  // front covers; null otherwise.
  ui::View::Ptr inputToTypeIn() const;
  // The view's window and its centre there, when no window in front takes a touch at that point
  // and (`onView`) the touch would reach the view.
  bool aim(const ui::View::Ptr& view, std::shared_ptr<ui::Window>& window, cg::Point& at,
           bool onView = true) const;

  std::shared_ptr<ns::ManualClock> clock_;
  bool attached_ = false;
  std::vector<std::shared_ptr<ui::Window>> windows_;
};

}  // namespace testkit
