#include "testing/LayoutAudit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <sstream>

#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Control.h"
#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/TextDrawing.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/ViewController.h"
#include "platform/uikit/ViewRenderer.h"

namespace testkit {

// The checks' own helpers, apart from the other sources of the library they are compiled with.
namespace audit {
namespace {

constexpr double kMinTarget = 44;
// Two texts must share at least this much (in both directions, points) to count as drawn over each
// other: line boxes of stacked rows may touch by a fraction of a point.
constexpr double kMinOverlap = 2;
// Share of a text's area that may lie on a background of too little contrast (a thin border or
// the edge of a badge under a word).
constexpr double kContrastSlack = 0.25;

const cg::Rect kEverywhere{{-1e7, -1e7}, {2e7, 2e7}};

struct Node {
  ui::View* view = nullptr;
  std::size_t paint = 0;       // drawing order over all windows
  cg::Point origin;            // the window's origin on the screen
  cg::Rect clip = kEverywhere;       // what the clipping ancestors leave visible
  cg::Rect fixedClip = kEverywhere;  // the same, scroll views left out (they clip by design)
  double alpha = 1;
  bool touchable = true;  // interaction on along the chain
};

struct Text {
  const Node* node;
  ui::TextDrawing drawing;
  std::vector<cg::Rect> lines;    // on the screen, whole
  std::vector<cg::Rect> visible;  // clipped by the ancestors
  std::vector<cg::Point> shown;   // sample points not covered by an opaque view in front
};

struct Opaque {
  std::size_t paint;
  cg::Rect rect;
};

// A see-through fill (a dimming cover): what lies in front of a text through it is not what lies
// behind the text, so contrast takes it out again.
struct Veil {
  std::size_t paint;
  cg::Rect rect;
  cg::Color color;
  double alpha;
};

cg::Rect onScreen(const ui::View& view, const cg::Rect& rect, cg::Point origin) {
  cg::Rect r = view.convertRectToView(rect, nullptr);
  r.origin.x += origin.x;
  r.origin.y += origin.y;
  return r;
}

bool isEmpty(const cg::Rect& r) { return cg::RectIsNull(r) || r.size.width <= 0 || r.size.height <= 0; }

bool contains(const cg::Rect& r, cg::Point p) {
  return p.x >= r.origin.x && p.y >= r.origin.y && p.x < cg::RectGetMaxX(r) && p.y < cg::RectGetMaxY(r);
}

std::string fmt(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", std::round(v * 10) / 10);
  return b;
}

std::string rectText(const cg::Rect& r) {
  return "(" + fmt(r.origin.x) + ", " + fmt(r.origin.y) + ", " + fmt(r.size.width) + " x " +
         fmt(r.size.height) + ")";
}

// The nearest class of the product around a view: a controller whose root it is on the way up, or
// a view class of its own (the stand-ins of the platform answer with the platform's names).
std::string ownerOf(const ui::View& view) {
  for (const ui::View* v = &view; v; v = v->superview().get()) {
    if (auto c = v->viewController()) return c->className();
    if (v->className().rfind("UI", 0) != 0) return v->className();
  }
  return "";
}

std::string imageNameOf(const ui::View& view) {
  ui::ImagePtr image;
  if (auto* b = dynamic_cast<const ui::Button*>(&view))
    image = b->currentImage() ? b->currentImage() : b->currentBackgroundImage();
  if (auto* i = dynamic_cast<const ui::ImageView*>(&view)) image = i->image();
  return image ? image->name() : "";
}

std::string textOf(const ui::View& view) {
  if (auto* b = dynamic_cast<const ui::Button*>(&view)) {
    std::string t = b->titleLabel()->text();
    return t.empty() ? imageNameOf(view) : t;
  }
  std::string t = ui::TextDrawing::shownText(view);
  return t.empty() ? imageNameOf(view) : t;
}

// WCAG 2.1 relative luminance and contrast ratio.
double channel(double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminance(double r, double g, double b) {
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}
double contrast(double l1, double l2) {
  return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

bool isLargeText(const ui::Font& font) {
  return font.pointSize() >= 18 || (font.weight() >= ui::FontWeight::Semibold && font.pointSize() >= 14);
}

// A control that is switched off (WCAG leaves inactive components out of the contrast rule).
bool inDisabledControl(const ui::View& view) {
  if (auto* l = dynamic_cast<const ui::Label*>(&view); l && !l->isEnabled()) return true;
  for (const ui::View* v = &view; v; v = v->superview().get())
    if (auto* c = dynamic_cast<const ui::Control*>(v); c && !c->isEnabled()) return true;
  return false;
}

bool isTappable(const ui::View& view) {
  if (auto* c = dynamic_cast<const ui::Control*>(&view)) return c->isEnabled();
  for (const auto& r : view.gestureRecognizers())
    if (dynamic_cast<const ui::TapGestureRecognizer*>(r.get()) && r->isEnabled()) return true;
  return false;
}

struct Expected {
  std::weak_ptr<ui::View> view;
  std::string what;
};
std::vector<Expected>& expectations() {
  static std::vector<Expected> list;
  return list;
}

class Walk {
 public:
  explicit Walk(const std::vector<std::shared_ptr<ui::Window>>& backFirst) {
    for (const auto& w : backFirst) {
      if (!w || w->isHidden() || w->presentationAlpha() < 0.01) continue;
      w->layoutSubtreeIfNeeded();
      Node root;
      root.origin = w->frame().origin;
      root.alpha = w->presentationAlpha();
      root.touchable = w->isUserInteractionEnabled();
      visit(*w, root);
    }
  }

  std::vector<Node> nodes;
  std::vector<Opaque> opaque;
  std::vector<Veil> veils;

 private:
  void visit(ui::View& v, Node here) {
    here.view = &v;
    here.paint = nodes.size();
    nodes.push_back(here);
    if (auto fill = ui::ViewRenderer::backgroundOf(v)) {
      const double a = fill->color.alpha * here.alpha;
      cg::Rect r = cg::RectIntersection(onScreen(v, fill->area, here.origin), here.clip);
      if (!isEmpty(r) && a >= 0.99) opaque.push_back({here.paint, r});
      else if (!isEmpty(r) && a > 0.01) veils.push_back({here.paint, r, fill->color, a});
    }
    Node inner = here;
    if (v.clipsToBounds()) {
      const cg::Rect mine = onScreen(v, v.bounds(), here.origin);
      inner.clip = cg::RectIntersection(inner.clip, mine);
      if (!dynamic_cast<ui::ScrollView*>(&v)) inner.fixedClip = cg::RectIntersection(inner.fixedClip, mine);
    }
    for (const auto& sub : v.subviews()) {
      if (!sub || sub->isHidden() || sub->presentationAlpha() < 0.01) continue;
      Node child = inner;
      child.alpha = inner.alpha * sub->presentationAlpha();
      child.touchable = inner.touchable && sub->isUserInteractionEnabled();
      visit(*sub, child);
    }
  }
};

class Audit {
 public:
  Audit(std::string screen, const std::vector<std::shared_ptr<ui::Window>>& backFirst)
      : screen_(std::move(screen)), windows_(backFirst), walk_(backFirst) {
    const cg::Rect b = ui::Screen::mainScreen()->bounds();
    screenRect_ = {{0, 0}, b.size};
    const cg::EdgeInsets safe = ui::Screen::mainScreen()->safeAreaInsets();
    safeRect_ = {{safe.left, safe.top},
                 {b.size.width - safe.left - safe.right, b.size.height - safe.top - safe.bottom}};
    collectTexts();
  }

  std::vector<LayoutFinding> run() {
    clippedText();
    overlap();
    contrastOfTexts();
    touchTargets();
    artwork();
    offScreen();
    emptyValues();
    return std::move(findings_);
  }

 private:
  void add(LayoutRule rule, const ui::View* view, const cg::Rect& frame, std::string detail,
           std::string text = {}) {
    LayoutFinding f;
    f.rule = rule;
    f.screen = screen_;
    if (view) {
      f.viewClass = view->className();
      f.owner = ownerOf(*view);
      f.text = text.empty() ? textOf(*view) : text;
    } else {
      f.text = std::move(text);
    }
    f.frame = frame;
    f.detail = std::move(detail);
    findings_.push_back(std::move(f));
  }

  bool coveredAfter(std::size_t paint, cg::Point p) const {
    for (const auto& o : walk_.opaque)
      if (o.paint > paint && contains(o.rect, p)) return true;
    return false;
  }

  void collectTexts() {
    for (const auto& node : walk_.nodes) {
      ui::TextDrawing d = ui::TextDrawing::of(*node.view);
      if (d.empty()) continue;
      Text t{&node, d, {}, {}, {}};
      for (const auto& line : d.lines) {
        cg::Rect r = onScreen(*node.view, line.rect, node.origin);
        t.lines.push_back(r);
        cg::Rect v = cg::RectIntersection(r, node.clip);
        if (!isEmpty(v)) t.visible.push_back(v);
      }
      // Sample points every point of the visible line boxes (their centres).
      std::vector<const Opaque*> front;
      for (const auto& o : walk_.opaque) {
        if (o.paint <= node.paint) continue;
        for (const auto& v : t.visible)
          if (cg::RectIntersectsRect(o.rect, v)) {
            front.push_back(&o);
            break;
          }
      }
      for (const auto& v : t.visible) {
        for (double y = std::floor(v.origin.y) + 0.5; y < cg::RectGetMaxY(v); y += 1) {
          if (y < v.origin.y) continue;
          for (double x = std::floor(v.origin.x) + 0.5; x < cg::RectGetMaxX(v); x += 1) {
            if (x < v.origin.x) continue;
            cg::Point p{x, y};
            bool hidden = false;
            for (const Opaque* o : front)
              if (contains(o->rect, p)) {
                hidden = true;
                break;
              }
            if (!hidden) t.shown.push_back(p);
          }
        }
      }
      if (!t.shown.empty()) texts_.push_back(std::move(t));
    }
  }

  cg::Rect frameOf(const Text& t) const { return onScreen(*t.node->view, t.node->view->bounds(), t.node->origin); }

  void clippedText() {
    for (const auto& t : texts_) {
      const ui::View& v = *t.node->view;
      const auto& d = t.drawing;
      const cg::Rect frame = frameOf(t);
      if (d.cut && !d.scrolls) {
        auto* label = dynamic_cast<const ui::Label*>(&v);
        if (d.truncated && label && label->hasChosenLineBreakMode()) continue;
        const ui::TextDrawing full = fullSize(v);
        std::string need = "needs " + fmt(full.box.size.width) + " x " + fmt(full.box.size.height) +
                           " pt, has " + fmt(d.box.size.width) + " x " + fmt(d.box.size.height);
        add(LayoutRule::ClippedText, &v, frame,
            (d.placeholder ? "the placeholder does not fit: " : "the text does not fit: ") + need +
                (d.truncated ? "; it is cut with an ellipsis" : "; it is cut off") +
                " (make the box larger, wrap it, or choose a truncating line-break mode)");
        continue;
      }
      // Cut off by a container that clips (scroll views clip their content by design).
      for (const auto& line : t.lines) {
        cg::Rect kept = cg::RectIntersection(line, t.node->fixedClip);
        if (isEmpty(kept) || kept.size.width < line.size.width - 1 || kept.size.height < line.size.height - 1) {
          add(LayoutRule::ClippedText, &v, frame,
              "a container that clips its content cuts the text: the line " + rectText(line) +
                  " shows only " + (isEmpty(kept) ? std::string("nothing") : rectText(kept)));
          break;
        }
      }
    }
  }

  // The size the whole text would need (for the message).
  static ui::TextDrawing fullSize(const ui::View& v) {
    ui::TextDrawing out;
    const std::string text = ui::TextDrawing::shownText(v);
    ui::Font font;
    if (auto* l = dynamic_cast<const ui::Label*>(&v)) font = l->font();
    if (auto* f = dynamic_cast<const ui::TextField*>(&v)) font = f->font();
    const double width = ui::TextMetrics::widthOfText(text, font);
    const auto* l = dynamic_cast<const ui::Label*>(&v);
    const double boxWidth = l && l->numberOfLines() != 1 ? v.bounds().size.width : 0;
    auto layout = ui::TextMetrics::layout(text, font, boxWidth, l ? l->numberOfLines() : 1);
    out.box = {{0, 0}, {l && l->numberOfLines() != 1 ? v.bounds().size.width : width, layout.size.height}};
    if (l && l->numberOfLines() != 1) {
      auto all = ui::TextMetrics::layout(text, font, v.bounds().size.width, 0);
      out.box.size.height = all.size.height;
    }
    return out;
  }

  bool shownAt(const Text& t, cg::Point p) const {
    bool inLine = false;
    for (const auto& v : t.visible)
      if (contains(v, p)) {
        inLine = true;
        break;
      }
    return inLine && !coveredAfter(t.node->paint, p);
  }

  void overlap() {
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      for (std::size_t j = i + 1; j < texts_.size(); ++j) {
        const Text& a = texts_[i];
        const Text& b = texts_[j];
        if (a.node->view->isDescendantOfView(b.node->view) || b.node->view->isDescendantOfView(a.node->view))
          continue;
        cg::Rect where = cg::RectNull;
        for (const auto& la : a.visible)
          for (const auto& lb : b.visible) {
            cg::Rect r = cg::RectIntersection(la, lb);
            if (isEmpty(r) || r.size.width < kMinOverlap || r.size.height < kMinOverlap) continue;
            where = cg::RectIsNull(where) ? r : cg::RectUnion(where, r);
          }
        if (cg::RectIsNull(where)) continue;
        // Drawn over each other only where both show (an opaque card between them hides one).
        const Text& lower = a.node->paint < b.node->paint ? a : b;
        const Text& upper = &lower == &a ? b : a;
        bool both = false;
        for (const auto& p : lower.shown)
          if (contains(where, p) && shownAt(upper, p)) {
            both = true;
            break;
          }
        if (!both) continue;
        const std::string lowerOwner = ownerOf(*lower.node->view);
        add(LayoutRule::Overlap, upper.node->view, frameOf(upper),
            "drawn over " + lower.node->view->className() + " \"" + textOf(*lower.node->view) + "\"" +
                (lowerOwner.empty() ? "" : " in " + lowerOwner) + " at " + rectText(where));
      }
    }
  }

  void contrastOfTexts() {
    if (texts_.empty()) return;
    ui::ViewRenderer::ScreenOptions noText;
    noText.text = false;
    std::vector<ui::View::Ptr> windows(windows_.begin(), windows_.end());
    auto image = ui::ViewRenderer::snapshotScreen(windows, 1, noText);
    auto behind = ui::ViewRenderer::bitmapOf(image);
    if (!behind) return;
    for (const auto& t : texts_) {
      const ui::View& v = *t.node->view;
      if (inDisabledControl(v)) continue;
      const cg::Color c = t.drawing.color;
      if (allowedColour(c, ui::TextDrawing::shownText(v))) continue;
      const double a = std::clamp(c.alpha * t.node->alpha, 0.0, 1.0);
      if (a <= 0.01) continue;
      std::vector<double> ratios;
      double sumR = 0, sumG = 0, sumB = 0;
      for (const auto& p : t.shown) {
        if (p.x < 0 || p.y < 0 || p.x >= double(behind->width()) || p.y >= double(behind->height())) continue;
        auto px = behind->pixelAt(static_cast<std::size_t>(p.x), static_cast<std::size_t>(p.y));
        double br = px.r / 255.0, bg = px.g / 255.0, bb = px.b / 255.0;
        // Lift the veils drawn in front of the text, the front-most first.
        for (auto it = walk_.veils.rbegin(); it != walk_.veils.rend(); ++it) {
          if (it->paint <= t.node->paint || !contains(it->rect, p)) continue;
          auto lift = [&](double seen, double over) {
            return std::clamp((seen - over * it->alpha) / (1 - it->alpha), 0.0, 1.0);
          };
          br = lift(br, it->color.red);
          bg = lift(bg, it->color.green);
          bb = lift(bb, it->color.blue);
        }
        const double fr = c.red * a + br * (1 - a), fg = c.green * a + bg * (1 - a), fb = c.blue * a + bb * (1 - a);
        ratios.push_back(contrast(luminance(fr, fg, fb), luminance(br, bg, bb)));
        sumR += br;
        sumG += bg;
        sumB += bb;
      }
      if (ratios.empty()) continue;
      std::sort(ratios.begin(), ratios.end());
      const double low = ratios[static_cast<std::size_t>(double(ratios.size() - 1) * kContrastSlack)];
      const double need = isLargeText(t.drawing.font) ? 3.0 : 4.5;
      if (low + 1e-9 >= need) continue;
      const double n = double(ratios.size());
      char colours[96];
      std::snprintf(colours, sizeof colours, "#%02X%02X%02X on about #%02X%02X%02X",
                    int(std::lround(c.red * 255)), int(std::lround(c.green * 255)),
                    int(std::lround(c.blue * 255)), int(std::lround(sumR / n * 255)),
                    int(std::lround(sumG / n * 255)), int(std::lround(sumB / n * 255)));
      char ratio[96];
      std::snprintf(ratio, sizeof ratio, "contrast %.2f:1 where %s text of %g pt needs %.1f:1", low,
                    need < 4 ? "large" : "normal", t.drawing.font.pointSize(), need);
      add(LayoutRule::Contrast, &v, frameOf(t),
          std::string(colours) + ", " + ratio + (a < 0.99 ? " (drawn at alpha " + fmt(a) + ")" : ""));
    }
  }

  static bool allowedColour(const cg::Color& c, const std::string& text) {
    auto near = [](double channel, unsigned byte) { return std::abs(channel * 255 - byte) <= 1; };
    for (const auto& a : LayoutAudit::allowedColours()) {
      if (!near(c.red, (a.rgb >> 16) & 0xFF) || !near(c.green, (a.rgb >> 8) & 0xFF) ||
          !near(c.blue, a.rgb & 0xFF))
        continue;
      if (a.text.empty() || a.text == text) return true;
    }
    return false;
  }

  static bool allowed(const ui::View& v, const cg::Rect& frame) {
    const std::string image = imageNameOf(v);
    std::string title;
    if (auto* b = dynamic_cast<const ui::Button*>(&v)) title = b->titleLabel()->text();
    const std::string owner = ownerOf(v);
    for (const auto& a : LayoutAudit::allowedTargets()) {
      if (a.width > 0 && std::abs(frame.size.width - a.width) > 0.5) continue;
      if (std::abs(frame.size.height - a.height) > 0.5) continue;
      if (!title.empty() && title == a.shows) return true;
      if (owner == a.shows) return true;
      if (image.size() >= a.shows.size() &&
          image.compare(image.size() - a.shows.size(), a.shows.size(), a.shows) == 0)
        return true;
    }
    return false;
  }

  void touchTargets() {
    for (const auto& node : walk_.nodes) {
      const ui::View& v = *node.view;
      if (!node.touchable || !isTappable(v)) continue;
      const cg::Rect frame = onScreen(v, v.bounds(), node.origin);
      // Nothing to tap (a control kept at zero size until it has something to show).
      if (frame.size.width <= 0 || frame.size.height <= 0) continue;
      if (frame.size.width >= kMinTarget - 1e-6 && frame.size.height >= kMinTarget - 1e-6) continue;
      // Only what the player can reach: a touch at its centre lands on it (not on a view in front,
      // a cover under a popup, say).
      const cg::Point centre{cg::RectGetMidX(frame), cg::RectGetMidY(frame)};
      if (!contains(screenRect_, centre) || !reaches(v, centre)) continue;
      if (widenedToTarget(v)) continue;
      if (allowed(v, frame)) continue;
      add(LayoutRule::TouchTarget, &v, frame,
          "a tap target of " + fmt(frame.size.width) + " x " + fmt(frame.size.height) +
              " pt; make it at least 44 x 44 (a larger button or an invisible margin around it)");
    }
  }

  // A control that takes touches in an invisible margin around it (a widened pointInside): the
  // edges of a 44 x 44 square on its centre are still its.
  static bool widenedToTarget(const ui::View& v) {
    const cg::Rect b = v.bounds();
    const double half = kMinTarget / 2 - 0.5;
    const cg::Point c{cg::RectGetMidX(b), cg::RectGetMidY(b)};
    for (cg::Point p : {cg::Point{c.x - half, c.y}, cg::Point{c.x + half, c.y}, cg::Point{c.x, c.y - half},
                        cg::Point{c.x, c.y + half}})
      if (!v.pointInside(p, nullptr)) return false;
    return true;
  }

  // Whether a touch at the screen point goes to the view (or into it): the front-most window that
  // takes the touch decides, as on the device.
  bool reaches(const ui::View& view, cg::Point point) const {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
      const auto& w = *it;
      if (!w || w->isHidden()) continue;
      const cg::Point local{point.x - w->frame().origin.x, point.y - w->frame().origin.y};
      auto hit = w->hitTest(local, nullptr);
      if (!hit) continue;
      return hit.get() == &view || hit->isDescendantOfView(&view);
    }
    return false;
  }

  void artwork() {
    for (const auto& name : ui::Image::takeMissingNames())
      add(LayoutRule::Artwork, nullptr, cg::RectZero,
          "the image \"" + name + "\" is asked for and no bundle has it (it shows as nothing)", name);
  }

  void offScreen() {
    const bool unsafe = !cg::RectEqualToRect(safeRect_, screenRect_);
    for (const auto& t : texts_) {
      bool outside = false, inStrip = false;
      for (const auto& p : t.shown) {
        if (!contains(screenRect_, p)) {
          outside = true;
          break;
        }
        if (unsafe && !contains(safeRect_, p)) inStrip = true;
      }
      if (!outside && !inStrip) continue;
      add(LayoutRule::OffScreen, t.node->view, frameOf(t),
          outside ? "text runs off the screen " + rectText(screenRect_)
                  : "text lies in the screen's unsafe strips (status bar, notch or home indicator); the "
                    "safe area is " +
                        rectText(safeRect_));
    }
  }

  void emptyValues() {
    auto& list = expectations();
    list.erase(std::remove_if(list.begin(), list.end(), [](const Expected& e) { return e.view.expired(); }),
               list.end());
    for (const auto& e : list) {
      auto view = e.view.lock();
      bool onShow = false;
      for (const auto& node : walk_.nodes)
        if (node.view == view.get()) onShow = true;
      if (!onShow || !ui::TextDrawing::shownText(*view).empty()) continue;
      const cg::Rect frame = view->convertRectToView(view->bounds(), nullptr);
      add(LayoutRule::EmptyValue, view.get(), frame,
          "shows nothing where " + e.what + " belongs, after the reply came", "");
    }
  }

  std::string screen_;
  std::vector<std::shared_ptr<ui::Window>> windows_;
  Walk walk_;
  cg::Rect screenRect_, safeRect_;
  std::vector<Text> texts_;
  std::vector<LayoutFinding> findings_;
};

}  // namespace
}  // namespace audit

const char* ruleName(LayoutRule rule) {
  switch (rule) {
    case LayoutRule::ClippedText: return "clipped text";
    case LayoutRule::Overlap: return "overlap";
    case LayoutRule::Contrast: return "contrast";
    case LayoutRule::TouchTarget: return "touch target";
    case LayoutRule::Artwork: return "artwork";
    case LayoutRule::OffScreen: return "off screen";
    case LayoutRule::EmptyValue: return "empty value";
  }
  return "";
}

std::string LayoutFinding::describe() const {
  std::string out = screen + ": " + ruleName(rule) + ": ";
  if (!viewClass.empty()) {
    out += viewClass;
    if (!text.empty()) out += " \"" + text + "\"";
    if (!owner.empty() && owner != viewClass) out += " in " + owner;
    out += " at " + audit::rectText(frame) + ": ";
  }
  return out + detail;
}

std::vector<LayoutFinding> LayoutAudit::check(const std::string& screen,
                                              const std::vector<std::shared_ptr<ui::Window>>& backFirst) {
  return audit::Audit(screen, backFirst).run();
}

std::vector<LayoutFinding> LayoutAudit::check(const std::string& screen) {
  std::vector<std::shared_ptr<ui::Window>> visible;
  for (const auto& w : ui::Application::sharedApplication()->windows())
    if (w && !w->isHidden()) visible.push_back(w);
  return check(screen, visible);
}

std::string LayoutAudit::report(const std::vector<LayoutFinding>& findings) {
  if (findings.empty()) return "no findings\n";
  std::string out;
  for (const auto& f : findings) out += f.describe() + "\n";
  return out;
}

void LayoutAudit::expectFilled(const ui::View::Ptr& view, const std::string& what) {
  if (view) audit::expectations().push_back({view, what});
}

void LayoutAudit::clearExpectations() { audit::expectations().clear(); }

const std::vector<LayoutAudit::AllowedTarget>& LayoutAudit::allowedTargets() {
  // Sizes the product's description fixes for these controls; everything else is ours to size.
  static const std::vector<AllowedTarget> list = {
      // The base screens' back button: 30 x 25 in its 70 x 30 bar item.
      {30, 25, "TQ_nav_back", "the base screen's back button"},
      // The pushed platform screens' back button and the web page's buttons: 25 x 25.
      {25, 25, "TQ_nav_back.png", "the navigation controller's and web page's back button"},
      {25, 25, "TQ_nav_back", "the navigation controller's and web page's back button"},
      {25, 25, "tq_tab_webMore.png", "the web page's open-in-browser button"},
      // The payment cashier's toolbar: its close and refresh buttons, 22 x 22.
      {22, 22, "PaylaneSDK.bundle/shutdown", "the cashier toolbar's close button"},
      {22, 22, "PaylaneSDK.bundle/refresh", "the cashier toolbar's refresh button"},
      // The user centre's segment bars: buttons 36 high, as wide as their share of the bar.
      {0, 36, "TQSuWelfareVC", "the welfare tab's segment buttons"},
      {0, 36, "TQSuStrategyVC", "the guide tab's segment buttons"},
      // The drop-down menus of the ledgers (100 x 30) and the comment list (80 x 30).
      {100, 30, "ZEKDropdownMenu", "the ledgers' drop-down menu"},
      {80, 30, "ZEKDropdownMenu", "the comment list's drop-down menu"},
      // Navigation-bar buttons of the bookings and the coupon centre: 80 x 25.
      {80, 25, "我的预约", "the bookings' navigation button"},
      {80, 25, "我的抵扣券", "the coupon centre's navigation button"},
      // The comment input bar's send button: 50 x 24.
      {50, 24, "发送", "the comment input bar's send button"},
      // The text fields of a system alert (the sub-account name, a page's prompt): the platform
      // sizes them, 24 high, as wide as the alert allows.
      {0, 24, "UIAlertController", "a system alert's text field"},
  };
  return list;
}

const std::vector<LayoutAudit::AllowedColour>& LayoutAudit::allowedColours() {
  static const std::vector<AllowedColour> list = {
      // The user-centre home's phone and real-name rows in their "not done" state.
      {0x999999, "去绑定", "the home's phone row when no phone is bound"},
      {0x999999, "未认证", "the home's real-name row when not verified"},
      // The checkout's coupon button while the subsidy excludes coupons.
      {0x969696, "不可使用", "the checkout's coupon button with the subsidy on"},
      // The user centre's tab bar: the selected item's title.
      {0x4988FD, "", "the user centre's selected tab title"},
      // The payment cashier's navigation texts.
      {0x108EE9, "", "the cashier's navigation bar labels"},
      // The comment input bar's placeholder and the comments' reward line above level 1.
      {0xB4B4B4, "请输入评论内容", "the comment input bar's placeholder"},
      {0xE6A04D, "", "a comment's reward line"},
      // My coupons' state buttons in their normal state.
      {0x959697, "", "my coupons' state buttons"},
      // The play-time stop's message, in red.
      {0xFF0000, "根据国家规定，未成年玩家每日在线时间受限。您今天的游戏时间已经到达上限。",
       "the play-time stop's message"},
  };
  return list;
}

}  // namespace testkit
