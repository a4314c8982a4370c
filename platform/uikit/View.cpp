/*
 * Keeps the view tree together with each view's geometry, layout and display requests, hit testing
 * and coordinate conversion. Parents hold their subviews strongly and subviews point back weakly;
 * the order in subviews_ runs from back to front. Setters change the stored geometry and raise
 * flags, and each raised flag asks the loop for passes that later walk the tree from parent to
 * child. Tree changes go through attach and detachFromSuperview, which surround them with
 * superview and window callbacks in a fixed order. Callbacks may change the tree, so walks that
 * make them work on copies of the subview list.
 */
#include "platform/uikit/View.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/UiLoop.h"
#include "platform/uikit/ViewAnimation.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/Window.h"

namespace ui {

View::View(cg::Rect frame) : layer_(std::make_shared<ca::Layer>()) {
  // A rectangle with negative sizes is normalised first. Position is stored as a centre and size
  // in the bounds: a frame of (10, 20, 100, 50) gives the centre (60, 45) and bounds of 100 by 50
  // at the origin.
  frame = cg::RectStandardize(frame);
  bounds_ = cg::RectMake(0, 0, frame.size.width, frame.size.height);
  center_ = {cg::RectGetMidX(frame), cg::RectGetMidY(frame)};
  loop::requestPasses();
}

View::~View() = default;

void View::noteAnimatable() { detail::noteAnimatableChange(layer_); }

cg::Rect View::frame() const {
  // The frame is derived, not stored. The bounds' size is laid around (0, 0), transformed and
  // moved to the centre, so 100 by 50 at the centre (60, 45) gives the origin (10, 20). Under a
  // rotation the result is the enclosing upright rectangle.
  cg::Rect local = cg::RectMake(-bounds_.size.width / 2, -bounds_.size.height / 2, bounds_.size.width, bounds_.size.height);
  if (!cg::AffineTransformIsIdentity(transform_)) local = cg::RectApplyAffineTransform(local, transform_);
  return cg::RectOffset(local, center_.x, center_.y);
}

void View::setFrame(cg::Rect frame) {
  frame = cg::RectStandardize(frame);
  noteAnimatable();
  // With a transform other than the identity the platform leaves frame undefined; centre and size
  // follow the given rectangle, the transform stays.
  center_ = {cg::RectGetMidX(frame), cg::RectGetMidY(frame)};
  if (bounds_.size != frame.size) {
    // resizeSubviewsWithOldSize reads the new size from bounds_, so the old one has to be saved
    // before it is overwritten. A pure move skips this block and needs neither layout nor drawing.
    cg::Size old = bounds_.size;
    bounds_.size = frame.size;
    setNeedsLayout();
    setNeedsDisplay();
    if (autoresizesSubviews_) resizeSubviewsWithOldSize(old);
  }
}

// The centre stays put, so a new size grows or shrinks the frame on both sides: a view 100 wide
// centred at x 60 and widened to 120 moves its left edge from 10 to 0.
void View::setBounds(cg::Rect bounds) {
  bounds = cg::RectStandardize(bounds);
  noteAnimatable();
  cg::Size old = bounds_.size;
  bool moved = bounds_.origin != bounds.origin;
  bounds_ = bounds;
  if (old != bounds.size) {
    setNeedsLayout();
    setNeedsDisplay();
    if (autoresizesSubviews_) resizeSubviewsWithOldSize(old);
  } else if (moved) {
    setNeedsLayout();  // scrolling lays out again (lists place their rows then)
  }
}

void View::setCenter(cg::Point center) {
  noteAnimatable();
  center_ = center;
}

void View::setTransform(const cg::AffineTransform& t) {
  noteAnimatable();
  transform_ = t;
}

void View::setAlpha(double alpha) {
  // Must come before the assignment, since it passes on the opacity the change starts from.
  detail::noteOpacityChange(layer_, alpha_);
  alpha_ = std::clamp(alpha, 0.0, 1.0);
  layer_->opacity = alpha_;
}

double View::presentationAlpha() const { return layer_->presentationOpacity(); }

void View::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  layer_->hidden = hidden;
  // A first responder inside a view being hidden is made to resign without its delegate being
  // asked.
  if (hidden) endEditing(true);
  // displaySubtreeIfNeeded skips hidden subtrees, so showing the view asks for a new pass to serve
  // what was left waiting.
  if (!hidden) setNeedsDisplay();
}

void View::setBackgroundColor(std::optional<Color> color) {
  noteAnimatable();
  backgroundColor_ = std::move(color);
  if (backgroundColor_) {
    layer_->backgroundColor = static_cast<const cg::Color&>(*backgroundColor_);
  } else {
    layer_->backgroundColor.reset();
  }
}

std::shared_ptr<Window> View::window() const {
  const View* v = this;
  while (v) {
    // The walk starts at the view itself, so a window is its own window. A tree whose root is no
    // window answers nullptr.
    if (auto* w = dynamic_cast<const Window*>(v)) {
      return std::static_pointer_cast<Window>(const_cast<Window*>(w)->shared_from_this());
    }
    auto parent = v->superview_.lock();
    v = parent.get();
  }
  return nullptr;
}

// Runs twice for a change, before and after the tree is altered, and reaches a parent before its
// subviews. The view's controller hears only of the second run.
void View::notifyWindowChange(const std::shared_ptr<Window>& oldWindow, const std::shared_ptr<Window>& newWindow,
                              bool before) {
  if (before) {
    willMoveToWindow(newWindow);
  } else {
    didMoveToWindow();
    if (auto c = controller_.lock()) c->rootViewDidMoveToWindow(newWindow != nullptr);
  }
  auto subs = subviews_;
  for (const auto& s : subs) s->notifyWindowChange(oldWindow, newWindow, before);
}

void View::attach(const Ptr& view, std::size_t index) {
  // Null, the view itself and its own ancestors are ignored silently.
  if (!view || view.get() == this || isDescendantOfView(view.get())) return;  // no cycles
  Ptr keep = view;
  auto oldSuper = view->superview();
  if (oldSuper.get() == this) {
    // Reordering among siblings only.
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    std::size_t from = static_cast<std::size_t>(it - subviews_.begin());
    subviews_.erase(it);
    // The index counts positions before the removal, so it drops by one when the view came from
    // further back. In [A, B, C], moving A to index 2 removes it, lowers the index to 1 and gives
    // [B, A, C], with A still just behind C.
    if (index > from) --index;
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    return;
  }
  // Both windows are read before the tree changes, because window() follows the superview links.
  auto oldWindow = view->window();
  auto newWindow = window();
  bool windowChanges = oldWindow != newWindow;
  view->willMoveToSuperview(self());
  if (windowChanges) view->notifyWindowChange(oldWindow, newWindow, true);
  // The view is taken out of its old parent directly instead of through detachFromSuperview, so it
  // gets one pair of move callbacks and is not told of a stop without a superview.
  if (oldSuper) {
    oldSuper->willRemoveSubview(view);
    auto& subs = oldSuper->subviews_;
    subs.erase(std::remove(subs.begin(), subs.end(), view), subs.end());
  }
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
  view->superview_ = self();
  // Moving to another window keeps the first responder; it is asked to resign only when the new
  // tree has no window.
  if (windowChanges && oldWindow) {
    if (auto fr = Responder::currentFirstResponder()) {
      auto frView = std::dynamic_pointer_cast<View>(fr);
      if (frView && (frView == view || frView->isDescendantOfView(view.get())) && !newWindow) fr->resignFirstResponder();
    }
  }
  // Runs after superview_ is set, so window() already gives the new window inside didMoveToWindow.
  if (windowChanges) view->notifyWindowChange(oldWindow, newWindow, false);
  view->didMoveToSuperview();
  didAddSubview(view);
  view->setNeedsLayout();
  view->setNeedsDisplay();
  setNeedsLayout();
}

void View::addSubview(const Ptr& view) {
  // Adding a view that is already a child only brings it to the front, without move callbacks.
  if (view && view->superview().get() == this) {
    bringSubviewToFront(view);
    return;
  }
  attach(view, subviews_.size());
}

void View::insertSubview(const Ptr& view, std::size_t index) { attach(view, index); }

void View::insertSubviewBelowSubview(const Ptr& view, const Ptr& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  if (it == subviews_.end()) {
    addSubview(view);
    return;
  }
  // Taking the sibling's own index pushes the sibling one step forward, which leaves the view
  // directly behind it.
  attach(view, static_cast<std::size_t>(it - subviews_.begin()));
}

void View::insertSubviewAboveSubview(const Ptr& view, const Ptr& sibling) {
  auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
  // Without the sibling among the children there is no place to refer to, so the view goes to the
  // front.
  if (it == subviews_.end()) {
    addSubview(view);
    return;
  }
  attach(view, static_cast<std::size_t>(it - subviews_.begin()) + 1);
}

void View::bringSubviewToFront(const Ptr& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  subviews_.erase(it);
  subviews_.push_back(view);
}

void View::sendSubviewToBack(const Ptr& view) {
  auto it = std::find(subviews_.begin(), subviews_.end(), view);
  if (it == subviews_.end()) return;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), view);
}

void View::exchangeSubviewAtIndex(std::size_t a, std::size_t b) {
  if (a < subviews_.size() && b < subviews_.size()) std::swap(subviews_[a], subviews_[b]);
}

void View::detachFromSuperview(bool notify) {
  auto parent = superview();
  if (!parent) return;
  // The parent's list may hold the last reference, and the view still has callbacks to make after
  // it is erased there.
  Ptr keep = self();
  auto oldWindow = window();
  // Without notify just the two superview callbacks are left out; window changes are still
  // reported.
  if (notify) willMoveToSuperview(nullptr);
  if (oldWindow) notifyWindowChange(oldWindow, nullptr, true);
  parent->willRemoveSubview(keep);
  if (oldWindow) {
    // Done while the view is still attached, so the responder can still reach its window and
    // superviews as it resigns.
    if (auto fr = Responder::currentFirstResponder()) {
      auto frView = std::dynamic_pointer_cast<View>(fr);
      if (frView && (frView.get() == this || frView->isDescendantOfView(this))) fr->resignFirstResponder();
    }
  }
  auto& subs = parent->subviews_;
  subs.erase(std::remove(subs.begin(), subs.end(), keep), subs.end());
  superview_.reset();
  if (oldWindow) notifyWindowChange(oldWindow, nullptr, false);
  if (notify) didMoveToSuperview();
  parent->setNeedsLayout();
}

void View::removeFromSuperview() { detachFromSuperview(true); }

// A view counts as its own descendant; null has none.
bool View::isDescendantOfView(const View* view) const {
  if (!view) return false;
  for (const View* v = this; v;) {
    if (v == view) return true;
    auto p = v->superview_.lock();
    v = p.get();
  }
  return false;
}

// Depth first, beginning with the view itself, so a parent wins over a subview with the same tag.
View::Ptr View::viewWithTag(long tag) {
  if (tag_ == tag) return self();
  for (const auto& s : subviews_) {
    if (auto found = s->viewWithTag(tag)) return found;
  }
  return nullptr;
}

void View::layoutSubviews() {}

void View::setNeedsLayout() {
  needsLayout_ = true;
  loop::requestPasses();
}

void View::layoutIfNeeded() { layoutSubtreeIfNeeded(); }

void View::layoutSubtreeIfNeeded() {
  Ptr keep = self();
  if (needsLayout_) {
    // Cleared before the callbacks, so a setNeedsLayout made during layout stays recorded for a
    // later pass.
    needsLayout_ = false;
    auto controller = controller_.lock();
    if (controller) controller->viewWillLayoutSubviews();
    layoutSubviews();
    if (controller) controller->viewDidLayoutSubviews();
  }
  auto subs = subviews_;
  // Subviews come after their parent, so one that was resized by the parent's layoutSubviews is
  // laid out in this same pass.
  for (const auto& s : subs) s->layoutSubtreeIfNeeded();
}

void View::setNeedsDisplay() {
  needsDisplay_ = true;
  loop::requestPasses();
}

void View::displaySubtreeIfNeeded() {
  if (hidden_) return;  // hidden views keep their request until shown
  Ptr keep = self();
  if (needsDisplay_) {
    // Cleared before drawing, so that drawRect can ask to be drawn again.
    needsDisplay_ = false;
    ++drawCount_;
    drawRect(bounds_);
  }
  auto subs = subviews_;
  for (const auto& s : subs) s->displaySubtreeIfNeeded();
}

void View::resizeSubviewsWithOldSize(cg::Size oldSize) {
  cg::Size newSize = bounds_.size;
  double dw = newSize.width - oldSize.width, dh = newSize.height - oldSize.height;
  if (dw == 0 && dh == 0) return;
  // The change is shared among the flexible parts in proportion to their current sizes (equally
  // when they are all zero).
  auto share = [](double delta, double sizes[3], bool flex[3], double out[3]) {
    double total = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i) {
      if (flex[i]) {
        total += sizes[i];
        ++count;
      }
    }
    for (int i = 0; i < 3; ++i) {
      out[i] = 0;
      if (!flex[i]) continue;
      // The count cannot be zero here, as this part is itself flexible.
      out[i] = total > 0 ? delta * sizes[i] / total : delta / count;
    }
  };
  // On each axis the parts are the near margin, the size and the far margin. Say the parent's
  // width grows from 100 to 130 around a subview at x 10 that is 60 wide, with flexible width and
  // right margin. Those parts hold 60 and 30, so of the 30 gained the width takes 30 * 60 / 90 =
  // 20 and the margin 10: x stays 10 and the width becomes 80. The far margin's share is not
  // applied, since it follows from the other two.
  for (const auto& s : subviews_) {
    unsigned m = s->autoresizingMask_;
    if (m == ViewAutoresizingNone) continue;
    cg::Rect f = s->frame();
    {
      double sizes[3] = {f.origin.x, f.size.width, oldSize.width - f.origin.x - f.size.width};
      bool flex[3] = {(m & ViewAutoresizingFlexibleLeftMargin) != 0, (m & ViewAutoresizingFlexibleWidth) != 0,
                      (m & ViewAutoresizingFlexibleRightMargin) != 0};
      double out[3];
      if (flex[0] || flex[1] || flex[2]) {
        share(dw, sizes, flex, out);
        f.origin.x += out[0];
        f.size.width = std::max(0.0, f.size.width + out[1]);
      }
    }
    {
      double sizes[3] = {f.origin.y, f.size.height, oldSize.height - f.origin.y - f.size.height};
      bool flex[3] = {(m & ViewAutoresizingFlexibleTopMargin) != 0, (m & ViewAutoresizingFlexibleHeight) != 0,
                      (m & ViewAutoresizingFlexibleBottomMargin) != 0};
      double out[3];
      if (flex[0] || flex[1] || flex[2]) {
        share(dh, sizes, flex, out);
        f.origin.y += out[0];
        f.size.height = std::max(0.0, f.size.height + out[1]);
      }
    }
    // setFrame resizes that view's own subviews in turn, which carries the change down the tree.
    s->setFrame(f);
  }
}

cg::Size View::sizeThatFits(cg::Size) const { return bounds_.size; }

void View::sizeToFit() {
  cg::Size s = sizeThatFits(bounds_.size);
  cg::Rect f = frame();
  f.size = s;
  // Going through the frame keeps the top left corner in place and moves the centre.
  setFrame(f);
}

cg::EdgeInsets View::safeAreaInsets() const {
  auto w = window();
  if (!w) return {};
  cg::EdgeInsets screen = Screen::mainScreen()->safeAreaInsets();
  // With no target view the rectangle comes out in the root's coordinates, here the window's,
  // which can be compared with the window's bounds.
  cg::Rect mine = convertRectToView(bounds_, nullptr);
  cg::Rect wb = w->bounds();
  cg::EdgeInsets out;
  // Each side keeps the part of the screen's inset that the view reaches into. With an inset of 44
  // at the top, a view starting 20 below the window's top gets 24, and one starting at 60 gets 0.
  out.top = std::max(0.0, screen.top - (mine.origin.y - wb.origin.y));
  out.left = std::max(0.0, screen.left - (mine.origin.x - wb.origin.x));
  out.bottom = std::max(0.0, screen.bottom - (cg::RectGetMaxY(wb) - cg::RectGetMaxY(mine)));
  out.right = std::max(0.0, screen.right - (cg::RectGetMaxX(wb) - cg::RectGetMaxX(mine)));
  return out;
}

namespace {
// Maps a point in `v`'s bounds coordinates to its superview's coordinates.
cg::Point toSuper(const View& v, cg::Point p) {
  cg::Rect b = v.bounds();
  // The point is taken relative to the middle of the bounds, because the transform acts about the
  // centre. The bounds' origin shifts the content: with bounds of 100 by 100 starting at (0, 50)
  // and the centre (50, 50), the point (10, 60) becomes (-40, -40) and then (10, 10).
  cg::Point local{p.x - b.origin.x - b.size.width / 2, p.y - b.origin.y - b.size.height / 2};
  local = cg::PointApplyAffineTransform(local, v.transform());
  return {local.x + v.center().x, local.y + v.center().y};
}
cg::Point fromSuper(const View& v, cg::Point p) {
  cg::Rect b = v.bounds();
  // Undoes toSuper's steps in reverse order, so (10, 10) from its example returns to (10, 60). The
  // transform has to be invertible.
  cg::Point local{p.x - v.center().x, p.y - v.center().y};
  local = cg::PointApplyAffineTransform(local, cg::AffineTransformInvert(v.transform()));
  return {local.x + b.origin.x + b.size.width / 2, local.y + b.origin.y + b.size.height / 2};
}
// To the coordinates of the root of the tree (a window's own coordinates are its bounds).
cg::Point toRoot(const View* v, cg::Point p, const View** root) {
  while (true) {
    auto parent = v->superview();
    // The root's own centre and transform are not applied: the result is in the root's bounds
    // coordinates.
    if (!parent) {
      *root = v;
      return p;
    }
    p = toSuper(*v, p);
    v = parent.get();
  }
}
cg::Point fromRoot(const View* v, cg::Point p) {
  // The chain runs from the view up to the root. The walk down starts one below the root, whose
  // coordinates the point already has: with three entries it converts into entry 1, then entry 0.
  std::vector<const View*> chain;
  for (const View* x = v; x; x = x->superview().get()) chain.push_back(x);
  // chain.back() is the root; walk down.
  for (std::size_t i = chain.size() - 1; i-- > 0;) p = fromSuper(*chain[i], p);
  return p;
}
}  // namespace

cg::Point View::convertPointToView(cg::Point p, const Ptr& view) const {
  const View* root = nullptr;
  cg::Point r = toRoot(this, p, &root);
  if (!view) return r;
  const View* otherRoot = nullptr;
  // Called to find the other tree's root; the converted point is not used.
  cg::Point zero = toRoot(view.get(), {0, 0}, &otherRoot);
  (void)zero;
  if (otherRoot != root) {
    // Different trees: both are taken as placed in screen coordinates by their roots' frames.
    cg::Rect rf = root->frame();
    cg::Rect of = otherRoot->frame();
    // With zero bounds origins and roots whose frames start at x 100 and x 30, an x of 5 becomes 5
    // + 100 - 30 = 75.
    r = {r.x + rf.origin.x - of.origin.x - root->bounds().origin.x + otherRoot->bounds().origin.x,
         r.y + rf.origin.y - of.origin.y - root->bounds().origin.y + otherRoot->bounds().origin.y};
  }
  return fromRoot(view.get(), r);
}

cg::Point View::convertPointFromView(cg::Point p, const Ptr& view) const {
  // Without a view, the point is read as being in the coordinates of this view's own root.
  if (!view) return fromRoot(this, p);
  return view->convertPointToView(p, std::const_pointer_cast<View>(std::static_pointer_cast<const View>(shared_from_this())));
}

cg::Rect View::convertRectToView(cg::Rect r, const Ptr& view) const {
  cg::Point corners[4] = {{cg::RectGetMinX(r), cg::RectGetMinY(r)}, {cg::RectGetMaxX(r), cg::RectGetMinY(r)},
                          {cg::RectGetMinX(r), cg::RectGetMaxY(r)}, {cg::RectGetMaxX(r), cg::RectGetMaxY(r)}};
  // A rotated view turns the rectangle into a tilted shape, so all four corners are converted and
  // the result encloses them. The null rectangle is the neutral start for the union; a zero one
  // would pull in the origin.
  cg::Rect out = cg::RectNull;
  for (auto c : corners) {
    cg::Point q = convertPointToView(c, view);
    out = cg::RectUnion(out, cg::RectMake(q.x, q.y, 0, 0));
  }
  return out;
}

cg::Rect View::convertRectFromView(cg::Rect r, const Ptr& view) const {
  cg::Point corners[4] = {{cg::RectGetMinX(r), cg::RectGetMinY(r)}, {cg::RectGetMaxX(r), cg::RectGetMinY(r)},
                          {cg::RectGetMinX(r), cg::RectGetMaxY(r)}, {cg::RectGetMaxX(r), cg::RectGetMaxY(r)}};
  cg::Rect out = cg::RectNull;
  for (auto c : corners) {
    cg::Point q = convertPointFromView(c, view);
    out = cg::RectUnion(out, cg::RectMake(q.x, q.y, 0, 0));
  }
  return out;
}

bool View::pointInside(cg::Point p, const Event*) const { return cg::RectContainsPoint(bounds_, p); }

View::Ptr View::hitTest(cg::Point p, const Event* event) {
  if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) return nullptr;
  // This comes before the subviews are tried, so a part of a subview that sticks out of its parent
  // takes no touches there.
  if (!pointInside(p, event)) return nullptr;
  // Runs from the last subview to the first, so the frontmost one wins. The point is converted
  // into each subview's coordinates, and the view itself answers when none of them does.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    const Ptr& sub = *it;
    if (auto hit = sub->hitTest(fromSuper(*sub, p), event)) return hit;
  }
  return self();
}

std::shared_ptr<Responder> View::nextResponder() const {
  // A controller's root view hands events to the controller before they reach the superview.
  if (auto c = controller_.lock()) return c;
  return superview();
}

bool View::endEditing(bool force) {
  auto fr = Responder::currentFirstResponder();
  auto v = std::dynamic_pointer_cast<View>(fr);
  // With no first responder in this subtree there is nothing to end, which counts as success.
  if (!v || !(v.get() == this || v->isDescendantOfView(this))) return true;
  if (force) {
    // Forced: the responder goes without asking its delegate.
    Responder::setResignForced(true);
    bool ok = fr->resignFirstResponder();
    // The flag is shared by all responders, so it must be reset here or later resignations would
    // also skip their delegates.
    Responder::setResignForced(false);
    return ok;
  }
  return fr->resignFirstResponder();
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  if (!recognizer) return;
  if (auto old = recognizer->view()) {
    // A recognizer belongs to one view at a time, so it leaves the old one before joining this
    // one.
    if (old.get() != this) old->removeGestureRecognizer(recognizer);
  }
  if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
  recognizers_.push_back(recognizer);
  recognizer->setView(self());
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
  auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
  if (it == recognizers_.end()) return;
  recognizers_.erase(it);
  recognizer->setView(nullptr);
}

bool View::gestureRecognizerShouldBegin(const GestureRecognizer&) const { return true; }

void View::addConstraint(const LayoutConstraintPtr& c) {
  // Null and constraints already held are ignored, so each is stored once and a single removal is
  // enough.
  if (!c || std::find(constraints_.begin(), constraints_.end(), c) != constraints_.end()) return;
  c->active = true;
  constraints_.push_back(c);
}

void View::addConstraints(const std::vector<LayoutConstraintPtr>& cs) {
  for (const auto& c : cs) addConstraint(c);
}

void View::removeConstraint(const LayoutConstraintPtr& c) {
  auto it = std::find(constraints_.begin(), constraints_.end(), c);
  if (it == constraints_.end()) return;
  (*it)->active = false;
  constraints_.erase(it);
}

void View::removeConstraints(const std::vector<LayoutConstraintPtr>& cs) {
  for (const auto& c : cs) removeConstraint(c);
}

void View::setAssociatedObject(const std::string& key, const std::shared_ptr<ns::Object>& object, bool retain) {
  // Storing null removes the entry.
  if (!object) {
    associated_.erase(key);
    return;
  }
  Associated a;
  // Without retain only the weak reference is set, so the view does not keep the object alive and
  // associatedObject answers nullptr once it is gone.
  if (retain) a.strong = object;
  a.weak = object;
  associated_[key] = std::move(a);
}

std::shared_ptr<ns::Object> View::associatedObject(const std::string& key) const {
  auto it = associated_.find(key);
  if (it == associated_.end()) return nullptr;
  return it->second.strong ? it->second.strong : it->second.weak.lock();
}

void View::removeMotionEffect(const std::shared_ptr<ns::Object>& effect) {
  motionEffects_.erase(std::remove(motionEffects_.begin(), motionEffects_.end(), effect), motionEffects_.end());
}

}  // namespace ui
