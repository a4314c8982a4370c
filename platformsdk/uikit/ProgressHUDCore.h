// Internal: the routines TQProgressHUD and sd_GXProgressHUD share where their logic is the same
// (finding and showing HUDs, building the views, indicators and colours, constraints and the
// hand-written bezel layout, animation, the progress link, drawing, the rounded button). Templates
// take a HUD's own types. Each HUD keeps its public types and its differences; not for other use.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/DisplayLink.h"
#include "platform/foundation/Timer.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/Appearance.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/MotionEffect.h"
#include "platform/uikit/View.h"
#include "platform/uikit/VisualEffectView.h"

namespace hudcore {

// Class methods, for either HUD type.

// The last-added subview that is a HUD (subclasses included) and has not finished.
template <class HUD>
std::shared_ptr<HUD> lastHUD(const ui::ViewPtr& view) {
  if (!view) return nullptr;
  const auto& subviews = view->subviews();
  for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
    auto hud = std::dynamic_pointer_cast<HUD>(*it);
    if (hud && !hud->hasFinished()) return hud;
  }
  return nullptr;
}

template <class HUD>
std::shared_ptr<HUD> showHUD(const ui::ViewPtr& view, bool animated) {
  if (!view) return nullptr;
  auto hud = HUD::initWithView(view);
  hud->setRemoveFromSuperViewOnHide(true);
  view->addSubview(hud);
  hud->showAnimated(animated);
  return hud;
}

template <class HUD>
bool hideHUD(const ui::ViewPtr& view, bool animated) {
  auto hud = lastHUD<HUD>(view);
  if (!hud) return false;
  hud->setRemoveFromSuperViewOnHide(true);
  hud->hideAnimated(animated);
  return true;
}

// A one-shot timer on the current run loop; negative delays fire at once.
ns::TimerPtr startTimer(double delay, std::function<void()> block);

// The HUD's views and layout settings, as the constraint and layout passes read them.
struct Layout {
  ui::View& hud;
  ui::ViewPtr self;  // `hud`, owned
  ui::ViewPtr bezel;
  ui::ViewPtr topSpacer;
  ui::ViewPtr bottomSpacer;
  ui::ViewPtr indicator;  // null in text mode
  ui::ViewPtr label;
  ui::ViewPtr detailsLabel;
  ui::ViewPtr button;
  double margin;
  cg::Point offset;
  cg::Size minSize;
  bool square;
};

// Rebuilds the HUD's and the bezel's constraints; `bezelConstraints` holds the previous bezel
// ones on entry. Does not call ui::View::updateConstraints.
void updateConstraints(const Layout& layout, std::vector<ui::LayoutConstraintPtr>& bezelConstraints,
                       std::vector<ui::LayoutConstraintPtr>& paddingConstraints);
// Padding only between items that take space.
void updatePaddingConstraints(const std::vector<ui::LayoutConstraintPtr>& paddingConstraints,
                              double padding);
// Frames the bezel and its items the way the constraints solve.
void layoutBezel(const Layout& layout,
                 const std::vector<ui::LayoutConstraintPtr>& paddingConstraints);

// The HUD view itself: clear, hidden until shown, following its host's size.
void prepareHUDView(ui::View& hud);
// The full-size background behind the bezel, added to the HUD hidden.
void addBackground(ui::View& hud, const ui::ViewPtr& background);
// The bezel, hidden; the caller adds it.
void prepareBezel(ui::View& bezel);

// A content label of the HUD: bold, centred, one line.
std::shared_ptr<ui::Label> makeLabel(const ui::Color& color, double fontSize);
// The HUD's button; RoundedButton's own setTitleColor also outlines it.
template <class RoundedButton>
std::shared_ptr<RoundedButton> makeButton(const ui::Color& color) {
  auto button = ui::make<RoundedButton>();
  button->titleLabel()->setTextAlignment(ui::TextAlignment::Center);
  button->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(12));
  button->setTitleColor(color, ui::ControlStateNormal);
  return button;
}
// Adds the labels and the button to the bezel, with hidden spacers above and below them.
void addStack(ui::View& bezel, const std::vector<ui::ViewPtr>& views, ui::ViewPtr& top,
              ui::ViewPtr& bottom);

// The indicator `mode` asks for, keeping `current` where it fits; new ones go on the bezel.
template <class Round, class Bar, class Mode>
ui::ViewPtr indicatorForMode(
    Mode mode, ui::ViewPtr current, ui::View& bezel, const ui::ViewPtr& customView,
    const std::function<std::shared_ptr<ui::ActivityIndicatorView>()>& makeSpinner) {
  ui::ViewPtr indicator = std::move(current);
  auto drop = [&] {
    if (indicator) indicator->removeFromSuperview();
    indicator.reset();
  };
  switch (mode) {
    case Mode::Indeterminate:
      if (!std::dynamic_pointer_cast<ui::ActivityIndicatorView>(indicator)) {
        drop();
        auto spinner = makeSpinner();
        spinner->startAnimating();
        bezel.addSubview(spinner);
        indicator = spinner;
      }
      break;
    case Mode::DeterminateHorizontalBar:
      drop();
      indicator = ui::make<Bar>();
      bezel.addSubview(indicator);
      break;
    case Mode::Determinate:
    case Mode::AnnularDeterminate:
      if (!std::dynamic_pointer_cast<Round>(indicator)) {
        drop();
        indicator = ui::make<Round>();
        bezel.addSubview(indicator);
      }
      if (mode == Mode::AnnularDeterminate)
        std::static_pointer_cast<Round>(indicator)->setAnnular(true);
      break;
    case Mode::CustomView:
      if (customView != indicator) {
        drop();
        indicator = customView;
        if (indicator) bezel.addSubview(indicator);
      }
      break;
    case Mode::Text:
      drop();
      break;
  }
  if (indicator) indicator->setTranslatesAutoresizingMaskIntoConstraints(false);
  return indicator;
}

// Text colour of the labels and the button.
template <class RoundedButton>
void colorTexts(ui::Label& label, ui::Label& details, ui::Button& button, const ui::Color& color) {
  label.setTextColor(color);
  details.setTextColor(color);
  // The rounded button's setTitleColor hides the base one: call the one it has.
  if (auto* rounded = dynamic_cast<RoundedButton*>(&button)) {
    rounded->setTitleColor(color, ui::ControlStateNormal);
  } else {
    button.setTitleColor(color, ui::ControlStateNormal);
  }
}

// With a `container` class name, a colour that the indicator class's appearance proxy inside that
// container holds is taken instead of the tint (the proxy's value stands).
template <class Round, class Bar>
void tintIndicator(const ui::ViewPtr& indicator, const ui::Color& tint,
                   const std::string& container = {}) {
  auto pick = [&](const std::string& property, const ui::Color& fallback) {
    if (container.empty()) return fallback;
    return ui::appearanceWhenContainedIn(indicator->className(), container)
        .color(property)
        .value_or(fallback);
  };
  if (auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicatorView>(indicator)) {
    spinner->setColor(pick("color", tint));
  } else if (auto round = std::dynamic_pointer_cast<Round>(indicator)) {
    round->setProgressTintColor(pick("progressTintColor", tint));
    round->setBackgroundTintColor(pick("backgroundTintColor", tint.colorWithAlphaComponent(0.1)));
  } else if (auto bar = std::dynamic_pointer_cast<Bar>(indicator)) {
    bar->setProgressColor(pick("progressColor", tint));
    bar->setLineColor(pick("lineColor", tint));
  } else if (indicator) {
    indicator->setTintColor(tint);
  }
}

// Both HUDs' animation enums have these values.
enum class Animation : long { Fade = 0, Zoom = 1, ZoomOut = 2, ZoomIn = 3 };

// Fades (and zooms) the bezel and the background in or out; `spring` picks the spring curve,
// where the system has it.
void animateBezel(const ui::ViewPtr& bezel, const ui::ViewPtr& background, bool in, Animation type,
                  double duration, double shownBezelAlpha, bool spring,
                  std::function<void(bool)> completion);

// Starts (once) or stops the link that polls a progress object. `tick` returns false once its
// HUD is gone, which ends the link: it holds the HUD weakly, so a link left on cannot keep a
// released HUD alive.
void setProgressLinkEnabled(std::weak_ptr<ns::DisplayLink>& link, bool enabled,
                            std::function<bool()> tick);

// A tilt of ±10 points along both axes.
std::shared_ptr<ui::MotionEffectGroup> makeBezelMotionEffects();

// A full-size blur filling `host`: below its other subviews, or on top of them.
std::shared_ptr<ui::VisualEffectView> addBlurView(ui::View& host, ui::BlurEffectStyle style,
                                                  bool onTop);

// Progress drawing in a view's user space (origin top left). Angles start at the top and run
// clockwise on screen. Line caps in the platform's numbering.
inline constexpr int kLineCapButt = 0;
inline constexpr int kLineCapRound = 1;
inline constexpr int kLineCapSquare = 2;
// The background ring has butt caps, the progress arc `progressCap`.
void drawRing(cg::BitmapContext& context, cg::Rect bounds, float progress, double lineWidth,
              const ui::Color& backgroundTint, const ui::Color& progressTint, int progressCap);
void drawOutlineWithArc(cg::BitmapContext& context, cg::Rect bounds, float progress,
                        const ui::Color& progressTint);
void drawPie(cg::BitmapContext& context, cg::Rect bounds, float progress,
             const ui::Color& backgroundTint, const ui::Color& progressTint);
void drawBar(cg::BitmapContext& context, cg::Size size, float progress, const ui::Color& lineColor,
             const ui::Color& remainingColor, const ui::Color& progressColor);

// The rounded button's parts: a pill outlined in its title colour, tinted when highlighted.
void roundButtonCorners(ui::Button& button);
void setButtonBorderColor(ui::Button& button, const std::optional<ui::Color>& color);
void tintHighlightedButton(ui::Button& button, bool highlighted);

}  // namespace hudcore
