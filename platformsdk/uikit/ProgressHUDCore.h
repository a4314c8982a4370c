// Internal: the routines TQProgressHUD and sd_GXProgressHUD share, where their logic is the same
// (constraints and the hand-written bezel layout, progress drawing, the rounded button, the blur
// view, timers, motion effects). Each HUD keeps its own public types and its own differences; this
// is not an API for anyone else.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/MotionEffect.h"
#include "platform/uikit/View.h"
#include "platform/uikit/VisualEffectView.h"

namespace hudcore {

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

// A content label of the HUD: bold, centred, one line.
std::shared_ptr<ui::Label> makeLabel(const ui::Color& color, double fontSize);
// Hidden spacers above and below the stack, added to the bezel.
void addSpacers(ui::View& bezel, ui::ViewPtr& top, ui::ViewPtr& bottom);

// A tilt of ±10 points along both axes.
std::shared_ptr<ui::MotionEffectGroup> makeBezelMotionEffects();

// A full-size blur filling `host`: below its other subviews, or on top of them.
std::shared_ptr<ui::VisualEffectView> addBlurView(ui::View& host, ui::BlurEffectStyle style,
                                                  bool onTop);

// Progress drawing in a view's user space (origin top left). Angles start at the top and run
// clockwise on screen.
void drawRing(cg::BitmapContext& context, cg::Rect bounds, float progress, double lineWidth,
              const ui::Color& backgroundTint, const ui::Color& progressTint);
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
