/*
 * Lays out, animates and draws a progress HUD with free functions that keep no state between
 * calls; the caller hands in the views, the constraint lists and the display link.
 * updateConstraints installs the constraints and returns the padding ones,
 * updatePaddingConstraints sets their constants by what is visible, and layoutBezel turns those
 * constants into frames, so the three build on each other in that order. animateBezel fades and
 * scales the bezel that prepareBezel left transparent. The drawing functions take a progress from
 * 0 to 1, and the round ones run their arc from the top.
 */
#include "platformsdk/uikit/ProgressHUDCore.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Font.h"

namespace hudcore {

namespace {

using ui::Color;

constexpr double kPi = 3.14159265358979323846;
constexpr int kBlendModeCopy = 17;

// A negative delay counts as 0, and so does NaN, because std::max keeps its first argument when
// the comparison fails.
ns::Duration seconds(double s) {
  return std::chrono::duration_cast<ns::Duration>(std::chrono::duration<double>(std::max(0.0, s)));
}

bool isZero(cg::Size s) { return s.width == 0 && s.height == 0; }

// Visible for the padding rule: shown and with some intrinsic size.
bool takesSpace(const ui::View& v) { return !v.isHidden() && !isZero(v.intrinsicContentSize()); }

// Reads as a.aa r b.ba + constant with a multiplier of 1; a null b with NotAnAttribute leaves the
// constant alone, which fixes or bounds a size.
ui::LayoutConstraintPtr make(const ui::ViewPtr& a, ui::LayoutAttribute aa, ui::LayoutRelation r,
                             const ui::ViewPtr& b, ui::LayoutAttribute ba, double constant,
                             float priority = ui::LayoutPriorityRequired) {
  auto c = ui::LayoutConstraint::constraintWithItem(a, aa, r, b, ba, 1, constant);
  c->priority = priority;
  return c;
}

void append(std::vector<ui::LayoutConstraintPtr>& to,
            const std::vector<ui::LayoutConstraintPtr>& from, float priority) {
  for (const auto& c : from) {
    c->priority = priority;
    to.push_back(c);
  }
}

}  // namespace

// The timer fires once, on the calling thread's run loop; the caller can invalidate the returned
// timer to call the block off.
ns::TimerPtr startTimer(double delay, std::function<void()> block) {
  auto timer = ns::Timer::timer(seconds(delay), false, std::move(block));
  // The common modes: showing and hiding go on while a scroll view is dragged.
  timer->addToRunLoop(ns::RunLoop::current(), ns::RunLoopCommonModes);
  return timer;
}

// ---------------------------------------------------------------------------------------------
// Layout

void updateConstraints(const Layout& layout, std::vector<ui::LayoutConstraintPtr>& bezelConstraints,
                       std::vector<ui::LayoutConstraintPtr>& paddingConstraints) {
  // The names bind to the fields of Layout by position, so a new order there silently swaps
  // meanings here wherever the types agree.
  const auto& [hud, self, bezel, topSpacer, bottomSpacer, indicator, label, detailsLabel, button,
               margin, offset, minSize, square] = layout;
  std::vector<ui::ViewPtr> stack{topSpacer, label, detailsLabel, button, bottomSpacer};
  if (indicator) stack.insert(stack.begin() + 1, indicator);
  const std::map<std::string, double> metrics{{"margin", margin}};
  using A = ui::LayoutAttribute;
  using R = ui::LayoutRelation;

  hud.removeConstraints(std::vector<ui::LayoutConstraintPtr>(hud.constraints()));
  topSpacer->removeConstraints(std::vector<ui::LayoutConstraintPtr>(topSpacer->constraints()));
  bottomSpacer->removeConstraints(
      std::vector<ui::LayoutConstraintPtr>(bottomSpacer->constraints()));
  // Takes off what the last call put on the bezel; constraints that came from elsewhere stay.
  if (!bezelConstraints.empty()) {
    bezel->removeConstraints(bezelConstraints);
    bezelConstraints.clear();
  }

  // The priorities rank the rules: items on the bezel are required, the HUD margins have 999,
  // centring has 998, minimum size and square have 997. A large offset therefore moves the bezel
  // until it meets the margin and no further, and a minimum size gives way to the margins too.
  hud.addConstraints({make(bezel, A::CenterX, R::Equal, self, A::CenterX, offset.x, 998),
                      make(bezel, A::CenterY, R::Equal, self, A::CenterY, offset.y, 998)});
  std::vector<ui::LayoutConstraintPtr> sides;
  append(sides,
         ui::LayoutConstraint::constraintsWithVisualFormat("|-(>=margin)-[bezel]-(>=margin)-|", 0,
                                                           metrics, {{"bezel", bezel}}),
         999);
  append(sides,
         ui::LayoutConstraint::constraintsWithVisualFormat("V:|-(>=margin)-[bezel]-(>=margin)-|", 0,
                                                           metrics, {{"bezel", bezel}}),
         999);
  hud.addConstraints(sides);

  std::vector<ui::LayoutConstraintPtr> onBezel;
  if (!isZero(minSize)) {
    onBezel.push_back(make(bezel, A::Width, R::GreaterThanOrEqual, nullptr, A::NotAnAttribute,
                           minSize.width, 997));
    onBezel.push_back(make(bezel, A::Height, R::GreaterThanOrEqual, nullptr, A::NotAnAttribute,
                           minSize.height, 997));
  }
  if (square) onBezel.push_back(make(bezel, A::Height, R::Equal, bezel, A::Width, 0, 997));

  topSpacer->addConstraint(
      make(topSpacer, A::Height, R::GreaterThanOrEqual, nullptr, A::NotAnAttribute, margin));
  bottomSpacer->addConstraint(
      make(bottomSpacer, A::Height, R::GreaterThanOrEqual, nullptr, A::NotAnAttribute, margin));
  // Equal spacers share the spare height, which keeps the content in the middle of the bezel.
  onBezel.push_back(make(topSpacer, A::Height, R::Equal, bottomSpacer, A::Height, 0));

  std::vector<ui::LayoutConstraintPtr> padding;
  for (std::size_t i = 0; i < stack.size(); ++i) {
    const auto& view = stack[i];
    onBezel.push_back(make(view, A::CenterX, R::Equal, bezel, A::CenterX, 0));
    append(onBezel,
           ui::LayoutConstraint::constraintsWithVisualFormat("|-(>=margin)-[view]-(>=margin)-|", 0,
                                                             metrics, {{"view", view}}),
           ui::LayoutPriorityRequired);
    if (i == 0) onBezel.push_back(make(view, A::Top, R::Equal, bezel, A::Top, 0));
    if (i == stack.size() - 1)
      onBezel.push_back(make(view, A::Bottom, R::Equal, bezel, A::Bottom, 0));
    if (i > 0) {
      // Entry i - 1 of the padding list ties stack[i] to the view above it. The gap starts at 0
      // and gets its real value in updatePaddingConstraints; layoutBezel relies on this order.
      auto pad = make(view, A::Top, R::Equal, stack[i - 1], A::Bottom, 0);
      onBezel.push_back(pad);
      padding.push_back(pad);
    }
  }
  bezel->addConstraints(onBezel);
  // Kept for the next call to remove. The padding constraints are in both lists as the same
  // objects, so a later change of their constant reaches the installed ones.
  bezelConstraints = std::move(onBezel);
  paddingConstraints = std::move(padding);
}

void updatePaddingConstraints(const std::vector<ui::LayoutConstraintPtr>& paddingConstraints,
                              double padding) {
  bool hasVisibleAncestors = false;
  // With a padding of 4, a visible indicator, label and button, and empty details, the gaps from
  // the top are 0, 4, 0, 4, 0. The hidden spacers take no space, so no gap touches them, and the
  // button still gets its gap across the empty details because something higher up is visible.
  for (const auto& pad : paddingConstraints) {
    auto lower = pad->firstItem.lock();
    auto upper = pad->secondItem.lock();
    if (!lower || !upper) continue;
    const bool lowerVisible = takesSpace(*lower);
    const bool upperVisible = takesSpace(*upper);
    pad->constant = lowerVisible && (upperVisible || hasVisibleAncestors) ? padding : 0;
    hasVisibleAncestors |= upperVisible;
  }
}

// The constraints above have one solution shape: the items stacked in the middle of the bezel,
// the bezel as small as they allow (but at least minSize, square when asked), kept `margin` inside
// the HUD, centred on the HUD's centre plus the offset as far as the margins let it.
void layoutBezel(const Layout& layout,
                 const std::vector<ui::LayoutConstraintPtr>& paddingConstraints) {
  const double m = layout.margin;
  const cg::Size hud = layout.hud.bounds().size;
  // One margin lies between HUD and bezel and one between bezel and item, on both sides: a HUD 320
  // wide with a margin of 20 leaves 240.
  const double maxItemWidth = std::max(0.0, hud.width - 4 * m);

  std::vector<ui::ViewPtr> items;
  if (layout.indicator) items.push_back(layout.indicator);
  items.insert(items.end(), {layout.label, layout.detailsLabel, layout.button});
  std::vector<cg::Size> sizes;
  double widest = 0, content = 0;
  for (const auto& item : items) {
    cg::Size s;
    if (auto l = std::dynamic_pointer_cast<ui::Label>(item)) {
      // A single-line label is measured without the width limit and cut to it below; other labels
      // are measured at the limit so that they wrap.
      s = l->sizeThatFits({l->numberOfLines() == 1 ? 0 : maxItemWidth, 0});
    } else {
      s = item->intrinsicContentSize();
      // A negative intrinsic side stands for no intrinsic size, so the current bounds supply it.
      if (s.width < 0) s.width = item->bounds().size.width;
      if (s.height < 0) s.height = item->bounds().size.height;
    }
    s.width = std::min(s.width, maxItemWidth);
    sizes.push_back(s);
    widest = std::max(widest, s.width);
    content += s.height;
  }
  for (const auto& pad : paddingConstraints) content += pad->constant;

  // With a margin of 20, a widest item of 100 and a content height of 60 the bezel is 140 by 100,
  // or 140 by 140 when square. The cap to the HUD comes after squaring, so in a tight HUD the
  // margins win over the square shape, as their priorities say.
  double width = std::max(widest + 2 * m, layout.minSize.width);
  double height = std::max(content + 2 * m, layout.minSize.height);
  if (layout.square) width = height = std::max(width, height);
  width = std::max(0.0, std::min(width, hud.width - 2 * m));
  height = std::max(0.0, std::min(height, hud.height - 2 * m));
  auto clampCentre = [](double want, double size, double extent, double margin) {
    // For a size of 140 in 320 with a margin of 20 the centre may lie from 90 to 230, so a wish
    // for 260 gives 230. When the margins leave no room, lo exceeds hi, which std::clamp does not
    // allow, and the middle is used.
    const double lo = margin + size / 2, hi = extent - margin - size / 2;
    return lo > hi ? extent / 2 : std::clamp(want, lo, hi);
  };
  layout.bezel->setBounds({0, 0, width, height});
  layout.bezel->setCenter({clampCentre(hud.width / 2 + layout.offset.x, width, hud.width, m),
                           clampCentre(hud.height / 2 + layout.offset.y, height, hud.height, m)});

  // A height of 140 with a content of 60 gives spacers of 40, so the items run from 40 to 100.
  const double spacer = std::max(m, (height - content) / 2);
  layout.topSpacer->setFrame({width / 2, 0, 0, spacer});
  double y = spacer;
  // Padding constraint i joins item i (or the bottom spacer) to the view above it.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i < paddingConstraints.size()) y += paddingConstraints[i]->constant;
    items[i]->setFrame({(width - sizes[i].width) / 2, y, sizes[i].width, sizes[i].height});
    y += sizes[i].height;
  }
  if (!paddingConstraints.empty()) y += paddingConstraints.back()->constant;
  layout.bottomSpacer->setFrame({width / 2, y, 0, spacer});
}

// ---------------------------------------------------------------------------------------------
// Views

std::shared_ptr<ui::Label> makeLabel(const ui::Color& color, double fontSize) {
  auto l = ui::make<ui::Label>();
  l->setAdjustsFontSizeToFitWidth(false);
  l->setTextAlignment(ui::TextAlignment::Center);
  l->setTextColor(color);
  l->setFont(ui::Font::boldSystemFontOfSize(fontSize));
  l->setOpaque(false);
  l->setBackgroundColor(Color::clearColor());
  return l;
}

void prepareHUDView(ui::View& hud) {
  hud.setOpaque(false);
  hud.setBackgroundColor(Color::clearColor());
  hud.setAlpha(0);
  hud.setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  // Without group opacity the alpha applies to each sublayer on its own instead of to the
  // flattened whole.
  hud.layer()->allowsGroupOpacity = false;
}

void addBackground(ui::View& hud, const ui::ViewPtr& background) {
  background->setBackgroundColor(Color::clearColor());
  background->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth |
                                  ui::ViewAutoresizingFlexibleHeight);
  background->setAlpha(0);
  hud.addSubview(background);
}

void prepareBezel(ui::View& bezel) {
  bezel.setTranslatesAutoresizingMaskIntoConstraints(false);
  bezel.layer()->cornerRadius = 5.0;
  // animateBezel takes an alpha of 0 as the sign of a fresh start and sets the initial scale on
  // it.
  bezel.setAlpha(0);
}

void addStack(ui::View& bezel, const std::vector<ui::ViewPtr>& views, ui::ViewPtr& top,
              ui::ViewPtr& bottom) {
  for (const auto& v : views) {
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    bezel.addSubview(v);
  }
  top = ui::make<ui::View>();
  bottom = ui::make<ui::View>();
  for (const auto& spacer : {top, bottom}) {
    spacer->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Hidden views still take part in the constraints, but takesSpace rejects them, so no padding
    // is added next to a spacer.
    spacer->setHidden(true);
    bezel.addSubview(spacer);
  }
}

std::shared_ptr<ui::MotionEffectGroup> makeBezelMotionEffects() {
  auto x = std::make_shared<ui::InterpolatingMotionEffect>(
      "center.x", ui::InterpolatingMotionEffectType::TiltAlongHorizontalAxis);
  x->minimumRelativeValue = -10;
  x->maximumRelativeValue = 10;
  auto y = std::make_shared<ui::InterpolatingMotionEffect>(
      "center.y", ui::InterpolatingMotionEffectType::TiltAlongVerticalAxis);
  y->minimumRelativeValue = -10;
  y->maximumRelativeValue = 10;
  auto group = std::make_shared<ui::MotionEffectGroup>();
  group->motionEffects = {x, y};
  return group;
}

std::shared_ptr<ui::VisualEffectView> addBlurView(ui::View& host, ui::BlurEffectStyle style,
                                                  bool onTop) {
  auto effect = ui::make<ui::VisualEffectView>(ui::BlurEffect::effectWithStyle(style));
  if (onTop) {
    host.addSubview(effect);
  } else {
    host.insertSubview(effect, 0);
  }
  effect->setFrame(host.bounds());
  effect->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth |
                              ui::ViewAutoresizingFlexibleHeight);
  host.layer()->allowsGroupOpacity = false;
  return effect;
}

// ---------------------------------------------------------------------------------------------
// Showing and progress

void animateBezel(const ui::ViewPtr& bezel, const ui::ViewPtr& background, bool in, Animation type,
                  double duration, double shownBezelAlpha, bool spring,
                  std::function<void(bool)> completion) {
  // Plain Zoom grows from 0.5 on showing and shrinks to 0.5 on hiding. ZoomOut shows from 1.5
  // down, and ZoomIn hides by growing to 1.5.
  if (type == Animation::Zoom) type = in ? Animation::ZoomIn : Animation::ZoomOut;
  const auto small = cg::AffineTransformMakeScale(0.5, 0.5);
  const auto large = cg::AffineTransformMakeScale(1.5, 1.5);
  // A bezel that is still partly visible keeps its current scale, so showing it again in the
  // middle of hiding does not make it jump.
  if (in && bezel->alpha() == 0 && type == Animation::ZoomIn) bezel->setTransform(small);
  if (in && bezel->alpha() == 0 && type == Animation::ZoomOut) bezel->setTransform(large);
  // Captures by value, so the closure holds both views and the resolved type after this call
  // returns.
  auto animations = [=] {
    if (in) {
      bezel->setTransform(cg::AffineTransformIdentity);
    } else if (type == Animation::ZoomIn) {
      bezel->setTransform(large);
    } else if (type == Animation::ZoomOut) {
      bezel->setTransform(small);
    }
    bezel->setAlpha(in ? shownBezelAlpha : 0);
    background->setAlpha(in ? 1 : 0);
  };
  if (spring) {
    ui::View::animateWithDuration(duration, 0, 1.0, 0, ui::ViewAnimationOptionBeginFromCurrentState,
                                  animations, std::move(completion));
  } else {
    ui::View::animateWithDuration(duration, 0, ui::ViewAnimationOptionBeginFromCurrentState,
                                  animations, std::move(completion));
  }
}

void setProgressLinkEnabled(std::weak_ptr<ns::DisplayLink>& link, bool enabled,
                            std::function<bool()> tick) {
  auto current = link.lock();
  if (enabled) {
    // A running link keeps its first tick, and the new one is dropped. The caller's reference is
    // weak, so the run loop is what keeps the link going; a tick that returns false ends it from
    // inside.
    if (current) return;
    auto created = ns::DisplayLink::create([tick = std::move(tick)](ns::DisplayLink& l) {
      if (!tick()) l.invalidate();
    });
    created->addToRunLoop(ns::RunLoop::main());
    link = created;
  } else {
    if (current) current->invalidate();
    link.reset();
  }
}

// ---------------------------------------------------------------------------------------------
// Drawing

namespace {

// A round view's geometry: its centre, its outline's radius, and the progress arc from the top.
struct Dial {
  // Radii come from the width alone, so the view is expected to be square. For a width of 37 the
  // outline radius is 17.5 and the arc radius 16.5; a progress of 0.25 ends at angle 0, a quarter
  // turn from the top.
  Dial(cg::Rect bounds, float progress)
      : c{bounds.size.width / 2, bounds.size.height / 2},
        outlineRadius(cg::RectInset(bounds, 1, 1).size.width / 2),
        arcRadius(bounds.size.width / 2 - 2),
        end(start + 2 * kPi * static_cast<double>(progress)) {}

  void addOutline(cg::BitmapContext& context) const {
    context.beginPath();
    context.addArc(c.x, c.y, outlineRadius, 0, 2 * kPi, false);
  }

  cg::Point c;
  double outlineRadius;
  double arcRadius;
  // Has to stay declared before end, whose initialiser reads it; members are initialised in the
  // order of declaration.
  double start = -kPi / 2;
  double end;
};

}  // namespace

void drawRing(cg::BitmapContext& context, cg::Rect bounds, float progress, double lineWidth,
              const ui::Color& backgroundTint, const ui::Color& progressTint, int progressCap) {
  const Dial d(bounds, progress);
  // The stroke lies half on each side of the path, so its outer edge just meets the bounds.
  const double radius = (bounds.size.width - lineWidth) / 2;
  context.beginPath();
  context.addArc(d.c.x, d.c.y, radius, d.start, d.start + 2 * kPi, false);
  context.strokePath(backgroundTint, lineWidth, 0, kLineCapButt);
  if (progress > 0) {
    context.beginPath();
    context.addArc(d.c.x, d.c.y, radius, d.start, d.end, false);
    context.strokePath(progressTint, lineWidth, 0, progressCap);
  }
}

void drawOutlineWithArc(cg::BitmapContext& context, cg::Rect bounds, float progress,
                        const ui::Color& progressTint) {
  const Dial d(bounds, progress);
  d.addOutline(context);
  context.strokePath(progressTint, 2);
  if (progress > 0) {
    // Copy, so a translucent tint does not build up where the arc crosses the outline.
    context.saveGState();
    context.setBlendMode(kBlendModeCopy);
    context.beginPath();
    // At a width of 37 this stroke covers radii 14.5 to 18.5 and the outline 16.5 to 18.5, so the
    // arc lies over the outline and thickens it inwards.
    context.addArc(d.c.x, d.c.y, d.arcRadius, d.start, d.end, false);
    context.strokePath(progressTint, 4);
    context.restoreGState();
  }
}

void drawPie(cg::BitmapContext& context, cg::Rect bounds, float progress,
             const ui::Color& backgroundTint, const ui::Color& progressTint) {
  const Dial d(bounds, progress);
  d.addOutline(context);
  context.fillPath(backgroundTint);
  d.addOutline(context);
  context.strokePath(progressTint, 2);
  if (progress > 0) {
    context.beginPath();
    // Starting at the centre makes the closed path a wedge; the arc alone would close along a
    // chord.
    context.moveToPoint(d.c.x, d.c.y);
    context.addArc(d.c.x, d.c.y, d.arcRadius, d.start, d.end, false);
    context.closePath();
    context.fillPath(progressTint);
  }
}

void drawBar(cg::BitmapContext& context, cg::Size size, float progress, const ui::Color& lineColor,
             const ui::Color& remainingColor, const ui::Color& progressColor) {
  const double w = size.width, h = size.height;
  const double mid = h / 2;
  // Outline: a pill from (2, 2) to (w - 2, h - 2).
  const double R = h / 2 - 2;
  auto outline = [&] {
    context.beginPath();
    context.moveToPoint(2, mid);
    context.addArc(2 + R, mid, R, kPi, 1.5 * kPi, false);
    context.addLineToPoint(w - 2 - R, 2);
    context.addArc(w - 2 - R, mid, R, 1.5 * kPi, 2.5 * kPi, false);
    context.addLineToPoint(2 + R, h - 2);
    context.addArc(2 + R, mid, R, 0.5 * kPi, kPi, false);
    context.closePath();
  };
  outline();
  context.fillPath(remainingColor);
  outline();
  context.strokePath(lineColor, 2);

  // Fill: the inner pill from x = 4, cut off at x = A.
  const double r = R - 2;
  const double a = w * static_cast<double>(progress);
  // Written as a negation so that NaN also stops here; r reaches 0 at a height of 8, where no
  // inner pill is left.
  if (!(a > 0) || r <= 0) return;
  // For a bar of 120 by 20, r is 6 and the end caps are centred at x = 10 and x = 110.
  const double leftCentre = 4 + r, rightCentre = w - r - 4;
  context.beginPath();
  context.moveToPoint(leftCentre, h - 4);
  context.addArc(leftCentre, mid, r, 0.5 * kPi, 1.5 * kPi, false);  // the rounded left end
  // Below the left centre the fill stays the whole rounded end, so a progress of 0.05 (a = 6)
  // looks the same as one just under 10 / 120.
  if (a < leftCentre) {
    context.closePath();
  } else if (a <= rightCentre) {
    context.addLineToPoint(a, 4);
    context.addLineToPoint(a, h - 4);
    context.closePath();
  } else {
    // In the same bar a progress of 0.95 gives a = 114, a ratio of 4 / 6 and an angle of about
    // 0.84. The upper arc stops where the cap crosses x = 114, and the lower arc starts at the
    // mirrored point, which leaves a straight cut. At full progress the ratio is limited to 1, the
    // angle is 0 and the cap is complete.
    const double ratio = (a - rightCentre) / r;
    double angle = std::acos(std::min(1.0, ratio));
    if (std::isnan(angle)) angle = 0;
    context.addLineToPoint(rightCentre, 4);
    context.addArc(rightCentre, mid, r, 1.5 * kPi, 2 * kPi - angle, false);
    context.addLineToPoint(std::min(a, rightCentre + r), mid);
    context.addArc(rightCentre, mid, r, angle, 0.5 * kPi, false);
    context.closePath();
  }
  context.fillPath(progressColor);
}

// ---------------------------------------------------------------------------------------------
// Rounded button

void roundButtonCorners(ui::Button& button) {
  // Uses the current height, so it has to be called again after a resize; a height of 45 gives 23.
  button.layer()->cornerRadius = std::ceil(button.bounds().size.height / 2);
}

void setButtonBorderColor(ui::Button& button, const std::optional<ui::Color>& color) {
  button.layer()->borderColor = color ? std::optional<cg::Color>(*color) : std::nullopt;
}

void tintHighlightedButton(ui::Button& button, bool highlighted) {
  // The highlight is a faint wash of the selected title colour; without such a colour the
  // background stays clear.
  const auto base = button.titleColorForState(ui::ControlStateSelected);
  if (highlighted && base) {
    button.setBackgroundColor(base->colorWithAlphaComponent(0.1));
  } else {
    button.setBackgroundColor(Color::clearColor());
  }
}

}  // namespace hudcore
