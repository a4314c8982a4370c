// Checks a screen the way a reviewer looks at it: walks every visible window's view tree as the
// player sees it (screen coordinates, paint order, hidden views and alpha honoured, text covered
// by an opaque view in front left out) and reports what makes a phone screen look unfinished:
//   clipped text    a label, button title or placeholder whose text (as the text layout that the
//                   renderer draws with breaks it) does not fit its box, unless the code chose a
//                   truncating line-break mode; or text cut off by a container that clips it;
//   overlap         two texts drawn over each other, not hidden by an opaque view between them;
//   contrast        text against the pixels actually drawn behind it below WCAG 2.1 AA: 4.5:1,
//                   3:1 for text of 18 pt or bold text of 14 pt (disabled controls are exempt,
//                   and so are the colours given for the product, allowedColours);
//   touch target    an enabled control or a view with a tap recogniser under 44 x 44 pt, unless
//                   its size is one of the allowed sizes given for the product (allowedTargets);
//   artwork         an image name that was looked up and that no bundle has;
//   off screen      text outside the screen or in its unsafe strips (notch, home indicator);
//   empty value     a label marked as filled from a reply (expectFilled) that is still empty.
// Each finding names the screen, the view's class, its owner and text, and reads like a review
// comment. For tests and the demo tool; the product never runs it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/uikit/View.h"
#include "platform/uikit/Window.h"

namespace testkit {

enum class LayoutRule { ClippedText, Overlap, Contrast, TouchTarget, Artwork, OffScreen, EmptyValue };

struct LayoutFinding {
  LayoutRule rule;
  std::string screen;
  std::string viewClass;  // "UILabel", or "UIImage" for artwork
  std::string owner;      // the nearest class of the product around the view (a cell, a screen)
  std::string text;       // what the view shows (an image name for artwork)
  cg::Rect frame;         // on the screen
  std::string detail;     // what is wrong, with the numbers
  // One line: the screen, the rule, the view and what is wrong.
  std::string describe() const;
};

const char* ruleName(LayoutRule rule);

class LayoutAudit {
 public:
  // What the screen shows now: every visible window of the application (back first, as drawn).
  static std::vector<LayoutFinding> check(const std::string& screen);
  static std::vector<LayoutFinding> check(const std::string& screen,
                                          const std::vector<std::shared_ptr<ui::Window>>& backFirst);
  // One finding per line; "no findings" when there are none.
  static std::string report(const std::vector<LayoutFinding>& findings);

  // Marks a label (or field) that a reply fills: empty at a later check, it is a finding. Held
  // weakly; `what` names the value ("the user name").
  static void expectFilled(const ui::View::Ptr& view, const std::string& what);
  static void clearExpectations();

  // Touch targets smaller than 44 x 44 whose size the product's description fixes: a control of
  // exactly this size that shows this image (its name ends so) or title, or that belongs to this
  // class of the product, is not a finding. A control that takes touches in a margin around it
  // wide enough for 44 x 44 is never one.
  struct AllowedTarget {
    double width;        // 0: any width (the size follows the screen)
    double height;
    std::string shows;   // image name ending, title, or the owning class
    const char* reason;  // where the size comes from
  };
  static const std::vector<AllowedTarget>& allowedTargets();

  // Text colours the product's description fixes that fall short of the contrast rule: text drawn
  // in exactly this colour (and with this text, when one is given) is not a finding.
  struct AllowedColour {
    unsigned rgb;        // 0xRRGGBB
    std::string text;    // empty: any text
    const char* reason;  // where the colour comes from
  };
  static const std::vector<AllowedColour>& allowedColours();
};

}  // namespace testkit
