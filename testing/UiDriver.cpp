/*
 * Drives views as a finger and a keyboard would: it finds a view, works out which window would
 * take a touch at its centre, sends the input there, and runs the main loop until idle so the
 * effects are in place on return. Searches go through `walk` over the visible windows, front to
 * back, while taps and drags also have to pass `aim`. A driver that is not attached installs a
 * manual clock and resets process-wide UI state at both ends of its life. An attached one leaves
 * the clock, the loop and that state to the running application.
 */
#include "testing/UiDriver.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <sstream>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/Keyboard.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Log.h"
#include "platform/uikit/PhotoLibrary.h"
#include "platform/uikit/ViewRenderer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/UiLoop.h"
#include "platform/uikit/ViewController.h"
#include "testing/LayoutAudit.h"

namespace testkit {

namespace {

void resetUi() {
  ui::AlertView::resetForTesting();
  ui::Application::resetForTesting();
  ui::Keyboard::reset();
  ui::Device::currentDevice()->reset();
  ui::Screen::mainScreen()->resetOverrides();
  ui::PhotoLibrary::reset();
  ui::clearLoggedLines();
  ui::Image::takeMissingNames();
  LayoutAudit::clearExpectations();
}

bool visibleInTree(const ui::View& v) {
  for (const ui::View* x = &v; x; x = x->superview().get()) {
    if (x->isHidden() || x->alpha() < 0.01) return false;
  }
  return true;
}

// An attributed title wins over the plain one. Views of other kinds give an empty string, so a
// search for empty text matches them too.
std::string textOf(const ui::View& v) {
  if (auto l = dynamic_cast<const ui::Label*>(&v)) return l->text();
  if (auto b = dynamic_cast<const ui::Button*>(&v)) {
    if (auto t = b->currentAttributedTitle()) return t->string();
    return b->currentTitle().value_or("");
  }
  if (auto f = dynamic_cast<const ui::TextField*>(&v)) return f->text();
  if (auto t = dynamic_cast<const ui::TextView*>(&v)) return t->text();
  return "";
}

// Visits children before their parent, so a label inside a button is met before the button. A
// hidden view ends its whole branch, but alpha is not looked at. `stop` belongs to the caller, so
// one flag can end a search that spans several windows.
void walk(const ui::View::Ptr& v, const std::function<bool(const ui::View::Ptr&)>& visit, bool* stop) {
  if (*stop || !v || v->isHidden()) return;
  // Front-most subviews first.
  const auto subs = v->subviews();
  for (auto it = subs.rbegin(); it != subs.rend() && !*stop; ++it) walk(*it, visit, stop);
  if (!*stop && visit(v)) *stop = true;
}

std::string fmt(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

// Unlike `walk`, this goes into hidden views as well and marks them, so a dump can show why a
// search missed a view.
void dump(const ui::View::Ptr& v, int depth, std::ostringstream& out) {
  out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << v->className();
  cg::Rect f = v->frame();
  out << " (" << fmt(f.origin.x) << "," << fmt(f.origin.y) << " " << fmt(f.size.width) << "x" << fmt(f.size.height) << ")";
  if (v->tag()) out << " tag=" << v->tag();
  if (v->isHidden()) out << " hidden";
  if (v->alpha() < 1) out << " alpha=" << fmt(v->alpha());
  if (!v->isUserInteractionEnabled()) out << " no-touch";
  if (auto c = v->viewController()) out << " <" << c->className() << ">";
  std::string t = textOf(*v);
  if (!t.empty()) out << " \"" << t << "\"";
  if (auto field = std::dynamic_pointer_cast<ui::TextField>(v)) {
    if (!field->placeholder().empty()) out << " placeholder=\"" << field->placeholder() << "\"";
    if (field->isFirstResponder()) out << " first-responder";
  }
  if (auto c = std::dynamic_pointer_cast<ui::Control>(v)) {
    if (!c->isEnabled()) out << " disabled";
    if (c->isSelected()) out << " selected";
  }
  out << "\n";
  for (const auto& s : v->subviews()) dump(s, depth + 1, out);
}

}  // namespace

UiDriver::UiDriver() : clock_(ns::ManualClock::install()) {
  // Work left in the queue by an earlier test is dropped, not run, so it can't fire in this test's
  // first `settle`.
  ns::RunLoop::main()->discardPending();
  resetUi();
}

// Installs no clock and resets nothing; `advance` recognises this mode by the unset clock.
UiDriver::UiDriver(Attached) : attached_(true) {}

UiDriver::~UiDriver() {
  if (attached_) return;
  for (auto& w : windows_) w->setHidden(true);
  windows_.clear();
  resetUi();
  // Comes after hiding the windows and resetting, so that work posted by those steps is dropped
  // too.
  ns::RunLoop::main()->discardPending();
  ns::Clock::setCurrent(nullptr);
}

// Does nothing when attached, since the application then runs its own loop.
void UiDriver::settle() {
  if (!attached_) ns::RunLoop::main()->runUntilIdle();
}

void UiDriver::advance(double seconds) {
  if (!clock_) return;  // attached: time is the application's
  // Queued work runs before time moves, so a one-second timer it starts counts from now and falls
  // due within `advance(1)`. Without this it would start only after the jump. The second settle
  // runs what has become due.
  settle();
  clock_->advance(ns::fromSeconds(seconds));
  settle();
}

std::shared_ptr<ui::Window> UiDriver::showWindow(bool key) {
  auto w = std::make_shared<ui::Window>();
  // The driver holds the window until its destructor, so a caller may drop the returned pointer.
  windows_.push_back(w);
  if (key) {
    w->makeKeyAndVisible();
  } else {
    w->setHidden(false);
  }
  return w;
}

std::vector<std::shared_ptr<ui::Window>> UiDriver::visibleWindows() const {
  auto all = ui::Application::sharedApplication()->windows();
  std::vector<std::shared_ptr<ui::Window>> out;
  // The application's list is taken as back to front, so it is read in reverse. It may also hold
  // windows that this driver did not make.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (!(*it)->isHidden()) out.push_back(*it);
  }
  return out;
}

std::shared_ptr<ui::Window> UiDriver::frontWindow() const {
  auto w = visibleWindows();
  return w.empty() ? nullptr : w.front();
}

// Gives the front-most match, deepest first, or null. A match may still be transparent or covered
// by something else; `canTap` answers that.
ui::View::Ptr UiDriver::findFirst(const std::function<bool(const ui::View&)>& match) const {
  ui::View::Ptr found;
  bool stop = false;
  for (const auto& w : visibleWindows()) {
    walk(w, [&](const ui::View::Ptr& v) {
      if (!match(*v)) return false;
      found = v;
      return true;
    }, &stop);
    if (stop) break;
  }
  return found;
}

std::string UiDriver::toastText() const {
  std::string text;
  findFirst([&](const ui::View& v) {
    auto label = dynamic_cast<const ui::Label*>(&v);
    auto box = v.superview();
    // A toast is recognised by its looks: a label whose direct superview has a black background.
    // The text stays empty when there is none.
    if (!label || !box || !box->backgroundColor() ||
        !(*box->backgroundColor() == ui::Color::blackColor()))
      return false;
    text = label->text();
    return true;
  });
  return text;
}

std::vector<ui::View::Ptr> UiDriver::findAllByText(const std::string& text) const {
  std::vector<ui::View::Ptr> out;
  bool stop = false;
  for (const auto& w : visibleWindows()) {
    walk(w, [&](const ui::View::Ptr& v) {
      bool hit = textOf(*v) == text;
      if (!hit) {
        // A placeholder counts only while the field is empty, which is when it shows on screen.
        if (auto f = std::dynamic_pointer_cast<ui::TextField>(v)) hit = f->text().empty() && f->placeholder() == text;
      }
      if (hit) out.push_back(v);
      // Returning false keeps the walk going, so every match is collected, front-most first.
      return false;
    }, &stop);
  }
  return out;
}

ui::View::Ptr UiDriver::findByText(const std::string& text) const {
  auto all = findAllByText(text);
  return all.empty() ? nullptr : all.front();
}

ui::View::Ptr UiDriver::findByTag(long tag) const {
  return findFirst([tag](const ui::View& v) { return v.tag() == tag; });
}

ui::View::Ptr UiDriver::findByClassName(const std::string& name) const {
  return findFirst([&name](const ui::View& v) { return v.className() == name; });
}

namespace {

// Shifts by the two origins only. With a frame origin of (0,20) and a bounds origin of (0,5),
// window point (10,30) becomes screen point (10,45), and `screenToWindow` turns that back into
// (10,30).
cg::Point windowToScreen(const ui::Window& w, cg::Point p) {
  const cg::Rect f = w.frame(), b = w.bounds();
  return {p.x - b.origin.x + f.origin.x, p.y - b.origin.y + f.origin.y};
}

cg::Point screenToWindow(const ui::Window& w, cg::Point p) {
  const cg::Rect f = w.frame(), b = w.bounds();
  return {p.x - f.origin.x + b.origin.x, p.y - f.origin.y + b.origin.y};
}

}  // namespace

std::shared_ptr<ui::Window> UiDriver::windowTakingTouchAt(cg::Point screenPoint,
                                                          bool overKeyboard) const {
  auto keyboard = overKeyboard ? ui::Keyboard::window() : nullptr;
  for (const auto& candidate : visibleWindows()) {
    if (candidate == keyboard) continue;
    // A window whose hit test finds nothing lets the touch through to the next one behind it. With
    // `overKeyboard` the keyboard's window is passed over, so it doesn't count as a cover.
    if (candidate->hitTest(screenToWindow(*candidate, screenPoint), nullptr)) return candidate;
  }
  return nullptr;
}

bool UiDriver::uncovered(const ui::View::Ptr& view) const {
  if (!view) return false;
  auto w = view->window();
  if (!w) return true;  // on no screen: no window is in front of it either
  cg::Rect b = view->bounds();
  cg::Point centre = view->convertPointToView({cg::RectGetMidX(b), cg::RectGetMidY(b)}, w);
  auto front = windowTakingTouchAt(windowToScreen(*w, centre), true);
  // A point that no window takes counts as uncovered here, whereas `aim` refuses it. This check
  // asks only whether another window is in the way.
  return !front || front == w;
}

// Typing goes to the first responder only if it is a text field or text view that no other window
// covers. The keyboard may lie over it, as `uncovered` ignores that window.
ui::View::Ptr UiDriver::inputToTypeIn() const {
  auto input = std::dynamic_pointer_cast<ui::View>(ui::Responder::currentFirstResponder());
  if (!std::dynamic_pointer_cast<ui::TextField>(input) &&
      !std::dynamic_pointer_cast<ui::TextView>(input))
    return nullptr;
  return uncovered(input) ? input : nullptr;
}

// Finds the window and the centre point for a touch on `view`. A drag passes `onView` as false:
// its start need only reach the right window, whichever view is hit there. The outputs are set
// before the final hit check, so use them only when the result is true.
bool UiDriver::aim(const ui::View::Ptr& view, std::shared_ptr<ui::Window>& window, cg::Point& at,
                   bool onView) const {
  if (!view) return false;
  auto w = view->window();
  if (!w || (onView && !visibleInTree(*view))) return false;
  cg::Rect b = view->bounds();
  cg::Point centre = view->convertPointToView({cg::RectGetMidX(b), cg::RectGetMidY(b)}, w);
  // A window in front that takes the touch there gets it, whatever lies under it.
  if (windowTakingTouchAt(windowToScreen(*w, centre)) != w) return false;
  window = w;
  at = centre;
  if (!onView) return true;
  // A sibling lying over the centre is hit instead and makes the answer false, even within the
  // same window.
  auto hit = w->hitTest(centre, nullptr);
  // A view that takes no touches itself (a button's label) is tapped through its touchable ancestor.
  bool onTarget = hit && (hit == view || hit->isDescendantOfView(view.get()) ||
                          (!view->isUserInteractionEnabled() && view->isDescendantOfView(hit.get())));
  return onTarget;
}

bool UiDriver::canTap(const ui::View::Ptr& view) const {
  std::shared_ptr<ui::Window> w;
  cg::Point at;
  return aim(view, w, at);
}

bool UiDriver::transitionsRunning() { return ui::loop::transitionsRunning() > 0; }

// With a window given, `point` is in that window's coordinates, and the tap is refused if another
// window would take it. Without one, `point` is on the screen and the front-most window that takes
// it is used.
bool UiDriver::tapAt(cg::Point point, const std::shared_ptr<ui::Window>& window) {
  auto w = window;
  if (!w) {
    w = windowTakingTouchAt(point);
  } else if (w->isHidden() || windowTakingTouchAt(windowToScreen(*w, point)) != w) {
    return false;
  }
  if (!w) return false;
  bool hit = w->tap(window ? point : screenToWindow(*w, point));
  settle();
  return hit;
}

bool UiDriver::tap(const ui::View::Ptr& view) {
  std::shared_ptr<ui::Window> w;
  cg::Point centre;
  if (!aim(view, w, centre)) return false;
  bool took = w->tap(centre);
  settle();
  return took;
}

// Tries only the front-most match. If that one can't be tapped, the result is false even when
// another view has the same text.
bool UiDriver::tapText(const std::string& text) { return tap(findByText(text)); }

bool UiDriver::drag(const ui::View::Ptr& view, cg::Point by, int steps) {
  std::shared_ptr<ui::Window> w;
  cg::Point from;
  if (!aim(view, w, from, false)) return false;
  // `by` is an offset from the view's centre: from (100,300), a `by` of (0,-200) ends at
  // (100,100).
  bool hit = w->drag(from, {from.x + by.x, from.y + by.y}, steps);
  settle();
  return hit;
}

bool UiDriver::type(const std::string& text) {
  auto input = inputToTypeIn();
  auto field = std::dynamic_pointer_cast<ui::TextField>(input);
  auto textView = std::dynamic_pointer_cast<ui::TextView>(input);
  if (!field && !textView) return false;
  // One insertion per grapheme, as keys are pressed.
  bool any = false;
  for (const auto& g : ui::TextMetrics::graphemes(text)) {
    // The insertion stands left of `|| any` so that it runs for every grapheme; the other way
    // round, the first success would skip the rest. The result is true if at least one was
    // accepted.
    any = (field ? field->insertText(g) : textView->insertText(g)) || any;
  }
  settle();
  return any;
}

// A view that is not yet first responder is tapped, and has to become it through that tap. The
// text then goes through `type`, with the same cover check as direct typing.
bool UiDriver::typeInto(const ui::View::Ptr& input, const std::string& text) {
  if (!input) return false;
  if (!input->isFirstResponder()) {
    tap(input);
    if (!input->isFirstResponder()) return false;
  }
  return type(text);
}

bool UiDriver::deleteBackward(int times) {
  auto input = inputToTypeIn();
  auto field = std::dynamic_pointer_cast<ui::TextField>(input);
  auto textView = std::dynamic_pointer_cast<ui::TextView>(input);
  if (!field && !textView) return false;
  bool any = false;
  // The call comes before `|| any` for the same reason as in `type`. A count of zero or less
  // deletes nothing and gives false.
  for (int i = 0; i < times; ++i) any = (field ? field->deleteBackward() : textView->deleteBackward()) || any;
  settle();
  return any;
}

bool UiDriver::pressReturn() {
  auto input = inputToTypeIn();
  auto field = std::dynamic_pointer_cast<ui::TextField>(input);
  auto textView = std::dynamic_pointer_cast<ui::TextView>(input);
  if (!field && !textView) return false;
  // A text field has a return action of its own, while a text view takes the key as a line break.
  bool ok = field ? field->pressReturn() : textView->insertText("\n");
  settle();
  return ok;
}

std::shared_ptr<ui::AlertView> UiDriver::alertView() const {
  auto all = ui::AlertView::visibleAlertViews();
  // The last alert view in the list is taken as the front one.
  return all.empty() ? nullptr : all.back();
}

std::shared_ptr<ui::AlertController> UiDriver::alertController() const {
  for (const auto& w : visibleWindows()) {
    // The front-most presented alert: the last subview of the window that belongs to one.
    const auto subs = w->subviews();
    // Looks only at direct subviews of each window, so an alert controller's view nested deeper is
    // not found.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
      if (auto c = std::dynamic_pointer_cast<ui::AlertController>((*it)->viewController())) return c;
    }
  }
  return nullptr;
}

// An alert view takes precedence over an alert controller. The message, buttons and answers follow
// the same order, so an index from `alertButtons` fits `answerAlert` as long as the alerts don't
// change in between.
std::string UiDriver::alertTitle() const {
  if (auto a = alertView()) return a->title();
  if (auto c = alertController()) return c->title();
  return "";
}

std::string UiDriver::alertMessage() const {
  if (auto a = alertView()) return a->message();
  if (auto c = alertController()) return c->message();
  return "";
}

std::vector<std::string> UiDriver::alertButtons() const {
  std::vector<std::string> out;
  if (auto a = alertView()) {
    for (long i = 0; i < a->numberOfButtons(); ++i) out.push_back(a->buttonTitleAtIndex(i));
  } else if (auto c = alertController()) {
    for (const auto& action : c->actions()) out.push_back(action->title());
  }
  return out;
}

bool UiDriver::answerAlert(const std::string& buttonTitle) {
  auto buttons = alertButtons();
  // When two buttons share a title, the first one is pressed.
  auto it = std::find(buttons.begin(), buttons.end(), buttonTitle);
  if (it == buttons.end()) return false;
  return answerAlert(static_cast<long>(it - buttons.begin()));
}

bool UiDriver::answerAlert(long index) {
  if (auto a = alertView()) {
    if (index < 0 || index >= a->numberOfButtons()) return false;
    // Pressed where it shows, as a finger would: what hears the alert's touches hears this one.
    auto button = a->buttonAtIndex(index);
    if (!button || !uncovered(button)) return false;
    return tap(button);
  }
  if (auto c = alertController()) {
    if (index < 0 || index >= static_cast<long>(c->actions().size())) return false;
    const auto& action = c->actions()[static_cast<std::size_t>(index)];
    auto button = c->buttonForAction(action);
    // Without a button view, the controller's own view is checked for cover instead. If that isn't
    // loaded either, the answer is refused.
    if (!uncovered(button ? ui::View::Ptr(button) : c->viewIfLoaded())) return false;
    // The action is performed directly, not through a touch, so the cover check above stands in
    // for the one a tap would make.
    bool ok = c->performAction(action);
    settle();
    return ok;
  }
  return false;
}

std::string UiDriver::describe(const ui::View::Ptr& view) {
  std::ostringstream out;
  // A null view gives an empty string.
  if (view) dump(view, 0, out);
  return out.str();
}

std::string UiDriver::describe() const {
  std::ostringstream out;
  auto app = ui::Application::sharedApplication();
  auto all = app->windows();
  out << "windows (front first):\n";
  // Hidden windows get their heading line but no view tree.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const auto& w = *it;
    out << "- window level=" << fmt(w->windowLevel()) << (w->isKeyWindow() ? " key" : "")
        << (w->isHidden() ? " hidden" : "");
    if (auto root = w->rootViewController()) out << " root=" << root->className();
    out << "\n";
    if (!w->isHidden()) dump(w, 1, out);
  }
  if (auto a = ui::AlertView::visibleAlertViews(); !a.empty()) {
    out << "alert views: " << a.size() << " (front: \"" << a.back()->title() << "\")\n";
  }
  return out.str();
}

bool UiDriver::saveWindowPNG(const std::string& path, const std::shared_ptr<ui::Window>& window) const {
  // Without a window the front-most visible one is drawn; if none is visible, nothing is written
  // and the result is false.
  auto w = window ? window : frontWindow();
  if (!w) return false;
  return ui::ViewRenderer::writePNG(ui::ViewRenderer::snapshot(w, 1), path);
}

bool UiDriver::saveScreenPNG(const std::string& path) const {
  auto front = visibleWindows();
  // Reversed so that windows further forward are drawn over those behind them.
  std::vector<ui::View::Ptr> backFirst(front.rbegin(), front.rend());
  return ui::ViewRenderer::writePNG(ui::ViewRenderer::snapshotScreen(backFirst, 1), path);
}

std::string UiDriver::failureReport(const std::string& name) const {
  const char* folder = std::getenv("H5_UI_SNAPSHOTS");
  // An empty variable counts as unset, so the folder falls back from H5_UI_SNAPSHOTS to TMPDIR and
  // then to /tmp.
  if (folder == nullptr || *folder == '\0') folder = std::getenv("TMPDIR");
  std::string base = (folder != nullptr && *folder != '\0') ? folder : "/tmp";
  std::string safe;
  // Keeps the name to a single file in that folder: "Login page/2" becomes "Login_page_2". The
  // cast is needed because isalnum is undefined for negative char values.
  for (char c : name) safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
  const std::string path = base + "/" + safe + ".png";
  std::string report = describe();
  // The text report is returned even when no picture could be saved; only the line with the path
  // is left out.
  if (saveWindowPNG(path)) report += "front window saved as " + path + "\n";
  return report;
}

}  // namespace testkit
