/*
 * Paints view trees into images with cairo, with Pango for the text, and encodes images as PNG.
 * renderView and snapshotScreen pass a drawing callback to drawImageOf, which owns the surface and
 * copies its pixels into an Image. The callback lays the tree out and calls renderTree, which
 * recurses through the subviews, painting background, content, sublayers, subviews and border in
 * that order. A Pass travels down the recursion unchanged and selects text and animated opacity.
 * bitmapOf turns an Image into pixels for both drawing and encoding, and content sources sit in
 * one process-wide list consulted for each view drawn.
 */
#include "platform/uikit/ViewRenderer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "platform/uikit/BezierPath.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TextDrawing.h"
#include "platform/uikit/VisualEffectView.h"

namespace ui {

namespace {

void setColor(cairo_t* cr, const cg::Color& c, double alpha = 1) {
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
}

// Only adds to the path; the caller fills, clips or strokes it. The radius is held to half the
// shorter side, so 30 on a 100 by 40 box becomes 20 and the ends turn into half circles.
void roundedRect(cairo_t* cr, const cg::Rect& r, double radius) {
  radius = std::clamp(radius, 0.0, std::min(r.size.width, r.size.height) / 2);
  if (radius <= 0) {
    cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    return;
  }
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  // Without a new sub-path, cairo would draw a line from an earlier current point to the first
  // arc. The arcs run clockwise from the top right corner, and cairo joins one to the next with
  // the straight edges.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// A cairo surface holding a copy of the bitmap in cairo's premultiplied layout.
cairo_surface_t* surfaceOf(const cg::BitmapPtr& bitmap) {
  // The caller owns the returned surface and must destroy it. Null means no bitmap, a failed
  // conversion or a surface cairo could not create.
  if (!bitmap) return nullptr;
  auto display = cg::bitmapConverted(bitmap, cg::BitmapDisplayAlpha);
  if (!display) return nullptr;
  const int w = static_cast<int>(display->width()), h = static_cast<int>(display->height());
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // cairo reports failure through the surface's status rather than a null pointer, and even the
  // error surface has to be destroyed.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  // cairo asks for a flush before its pixels are touched directly and for mark_dirty afterwards,
  // or it may work from stale data.
  cairo_surface_flush(s);
  unsigned char* dst = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  // Copied row by row because the two row strides may differ; just the four bytes of each pixel
  // are taken, without the padding.
  for (int row = 0; row < h; ++row)
    std::memcpy(dst + static_cast<std::size_t>(row) * stride,
                display->bytes() + static_cast<std::size_t>(row) * display->bytesPerRow(),
                static_cast<std::size_t>(w) * 4);
  cairo_surface_mark_dirty(s);
  return s;
}

// Where an image of `size` goes in `box` under a content mode.
cg::Rect placeImage(cg::Size size, const cg::Rect& box, ViewContentMode mode) {
  // An image without a size gives no ratio to work with, so it takes the whole box, which also
  // avoids dividing by zero.
  if (size.width <= 0 || size.height <= 0) return box;
  const double sx = box.size.width / size.width, sy = box.size.height / size.height;
  auto centred = [&](double w, double h) {
    return cg::Rect{
        {box.origin.x + (box.size.width - w) / 2, box.origin.y + (box.size.height - h) / 2},
        {w, h}};
  };
  switch (mode) {
    // For a 200 by 100 image in a 100 by 100 box, sx is 0.5 and sy is 1. Fit takes 0.5 and gives
    // 100 by 50, set 25 down. Fill takes 1 and gives 200 by 100, starting 50 left of the box;
    // cutting off the overflow is left to the view's own clip.
    case ViewContentMode::ScaleAspectFit: {
      double s = std::min(sx, sy);
      return centred(size.width * s, size.height * s);
    }
    case ViewContentMode::ScaleAspectFill: {
      double s = std::max(sx, sy);
      return centred(size.width * s, size.height * s);
    }
    case ViewContentMode::Center:
      return centred(size.width, size.height);
    // Modes without a case of their own, ScaleToFill among them, stretch over the box.
    default:
      return box;
  }
}

// The bitmap stretched over `rect`; with a tint, only its shape: the tint through its alpha (a
// template image).
void drawBitmap(cairo_t* cr, const cg::BitmapPtr& bitmap, const cg::Rect& rect,
                const std::optional<cg::Color>& tint = std::nullopt) {
  // Made before the size check, so the early return has to release it.
  cairo_surface_t* s = surfaceOf(bitmap);
  if (!s || rect.size.width <= 0 || rect.size.height <= 0) {
    if (s) cairo_surface_destroy(s);
    return;
  }
  cairo_save(cr);
  cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  // Keeps the smoothing at the bitmap's edges from spilling outside the rectangle.
  cairo_clip(cr);
  if (tint) setColor(cr, *tint);
  cairo_translate(cr, rect.origin.x, rect.origin.y);
  // From here on one unit is one bitmap pixel: 200 pixels over a width of 100 give a scale of 0.5.
  // The size check above keeps the scale from being zero, which cairo rejects.
  cairo_scale(cr, rect.size.width / bitmap->width(), rect.size.height / bitmap->height());
  if (tint) {
    // Paints the current source, the tint, through the surface's alpha; the bitmap's own colours
    // have no effect.
    cairo_mask_surface(cr, s, 0, 0);
  } else {
    cairo_set_source_surface(cr, s, 0, 0);
    // The filter belongs to the pattern that the line above has just installed, so it must be set
    // after it.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
  }
  cairo_restore(cr);
  cairo_surface_destroy(s);
}

// The tint a view draws template images in: its own, else its nearest ancestor's, else the
// system blue.
cg::Color tintOf(const View& view) {
  for (const View* v = &view; v; v = v->superview().get())
    if (v->tintColor()) return *v->tintColor();
  return {0, 0.478, 1, 1};
}

// Passing `tinted` turns on template drawing. Without it, as for a button's background, a template
// image keeps its own colours.
void drawImage(cairo_t* cr, const ImagePtr& image, const cg::Rect& box, ViewContentMode mode,
               const View* tinted = nullptr) {
  if (!image) return;
  cg::Rect where = placeImage(image->size(), box, mode);
  if (tinted && image->renderingMode() == ImageRenderingMode::AlwaysTemplate) {
    drawBitmap(cr, ViewRenderer::bitmapOf(image), where, tintOf(*tinted));
    return;
  }
  // A plain colour image is filled directly, with no bitmap made for it. The tests for a CGImage
  // and for data keep the same precedence as bitmapOf, where the colour comes last.
  if (image->fillColor() && !image->CGImage() && image->data().empty()) {
    setColor(cr, *image->fillColor());
    cairo_rectangle(cr, where.origin.x, where.origin.y, where.size.width, where.size.height);
    cairo_fill(cr);
    return;
  }
  drawBitmap(cr, ViewRenderer::bitmapOf(image), where);
}

// The face text is drawn with: one family for Latin and Chinese alike, so a line reads evenly
// (Pango takes a glyph the family lacks from another installed font).
constexpr const char* kTextFamily = "WenQuanYi Micro Hei, sans-serif";

// The lines of a text view as the text layout placed them. A line whose glyphs come out wider than
// the advance the metrics gave it is narrowed to that width, so nothing spills out of the box the
// layout (and every check of it) counted on.
void drawText(cairo_t* cr, const TextDrawing& text, const cg::Rect& clip) {
  // The clip is the view's bounds, and it applies whether or not the view itself clips.
  if (text.empty() || clip.size.width <= 0 || clip.size.height <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, clip.origin.x, clip.origin.y, clip.size.width, clip.size.height);
  cairo_clip(cr);
  setColor(cr, text.color);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* description = pango_font_description_from_string(kTextFamily);
  // Weights collapse to two: Semibold and heavier are drawn bold, the others normal.
  pango_font_description_set_weight(description, text.font.weight() >= FontWeight::Semibold
                                                     ? PANGO_WEIGHT_BOLD
                                                     : PANGO_WEIGHT_NORMAL);
  const double size = text.font.pointSize() > 0 ? text.font.pointSize() : 17;
  // An absolute size is in the context's own units, so a 17 point font is 17 units high at the
  // layout's scale; the ordinary size setter would bring in a dots-per-inch conversion.
  pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, description);
  // The layout keeps its own copy of the description, so this one can be freed here. The layout
  // itself is reused from line to line.
  pango_font_description_free(description);
  for (const auto& line : text.lines) {
    pango_layout_set_text(layout, line.text.c_str(), static_cast<int>(line.text.size()));
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    const double width = double(logical.width) / PANGO_SCALE;
    const double height = double(logical.height) / PANGO_SCALE;
    const double squeeze = width > line.rect.size.width && width > 0 ? line.rect.size.width / width : 1;
    const double drawn = width * squeeze;
    // Centred in its advance box: the box is placed by the alignment already.
    const double x = line.rect.origin.x + (line.rect.size.width - drawn) / 2;
    const double y = line.rect.origin.y + (line.rect.size.height - height) / 2;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // Scales horizontally alone, so a narrowed line keeps its height and its vertical centring.
    cairo_scale(cr, squeeze, 1);
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    // Drawn after the restore, so the squeeze does not thin the line. Its width is a sixteenth of
    // the font size but at least 1: a 32 point font gets 2, a 12 point one gets 1.
    if (text.strikethrough) {
      const double mid = line.rect.origin.y + line.rect.size.height / 2;
      cairo_set_line_width(cr, std::max(1.0, size / 16));
      cairo_move_to(cr, x, mid);
      cairo_line_to(cr, x + drawn, mid);
      cairo_stroke(cr);
    }
  }
  g_object_unref(layout);
  cairo_restore(cr);
}

// How far a bar's background reaches past its bounds: a navigation bar at the top of its window
// fills the status bar's strip above it, a tab bar at the bottom the home indicator's strip below.
cg::Rect barArea(const View& bar, double up, double down) {
  // Moving the top up by `up` must also add `up` to the height, or the bottom edge would move too.
  // A bar 44 high with `up` of 20 starts at -20 and is 64 high.
  cg::Rect area = bar.bounds();
  area.origin.y -= up;
  area.size.height += up + down;
  return area;
}

bool isBar(const View& view) {
  return dynamic_cast<const NavigationBar*>(&view) || dynamic_cast<const TabBar*>(&view) ||
         dynamic_cast<const Toolbar*>(&view);
}

// The one-line separator of a bar: below a navigation bar, above a tab bar or toolbar.
std::optional<ViewRenderer::Fill> barHairline(const View& view) {
  if (!isBar(view)) return std::nullopt;
  const cg::Rect b = view.bounds();
  // One device pixel, in points: 0.5 at a scale of 2.
  const double line = 1 / std::max(1.0, Screen::mainScreen()->scale());
  ImagePtr shadow;
  if (auto* nav = dynamic_cast<const NavigationBar*>(&view)) shadow = nav->shadowImage;
  if (auto* tab = dynamic_cast<const TabBar*>(&view)) shadow = tab->shadowImage;
  cg::Color color{0, 0, 0, 0.15};
  // The shadow image counts through its fill colour alone. A clear one therefore hides the
  // separator, which is the usual way for apps to remove it.
  if (shadow && shadow->fillColor()) color = *shadow->fillColor();
  const bool below = dynamic_cast<const NavigationBar*>(&view) != nullptr;
  // The line lies within the bar's bounds: at a scale of 2, a navigation bar 44 high has it from
  // 43.5 to 44, and the other bars have it in their first half point.
  return ViewRenderer::Fill{color, {{b.origin.x, below ? cg::RectGetMaxY(b) - line : b.origin.y},
                                    {b.size.width, line}}};
}

// A spinner as it stands still: twelve spokes round the centre, fading round the circle.
void drawSpinner(cairo_t* cr, const ActivityIndicatorView& spinner) {
  const cg::Rect b = spinner.bounds();
  const auto style = spinner.activityIndicatorViewStyle();
  const bool large = style == ActivityIndicatorViewStyle::WhiteLarge || style == ActivityIndicatorViewStyle::Large;
  // Limits the diameter to 37 for the large styles and 20 for the others; smaller bounds shrink
  // the spinner further.
  const double radius = std::min({b.size.width, b.size.height, large ? 37.0 : 20.0}) / 2;
  if (radius <= 0) return;
  cg::Color color = style == ActivityIndicatorViewStyle::Gray || style == ActivityIndicatorViewStyle::Medium ||
                            style == ActivityIndicatorViewStyle::Large
                        ? cg::Color{0.5, 0.5, 0.5, 1}
                        : cg::Color{1, 1, 1, 1};
  if (spinner.color()) color = *spinner.color();
  const double cx = cg::RectGetMidX(b), cy = cg::RectGetMidY(b);
  cairo_save(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, std::max(1.5, radius * 0.2));
  for (int i = 0; i < 12; ++i) {
    // Spoke 0 points straight up and each next one is 30 degrees further clockwise, since y grows
    // downwards.
    const double angle = -M_PI / 2 + i * M_PI / 6;
    // Opacity falls from 1 at spoke 0 through 0.625 at spoke 6 to 0.3125 at spoke 11, so the last
    // spoke stays visible next to the brightest.
    setColor(cr, color, 0.25 + 0.75 * (12 - i) / 12.0);
    cairo_move_to(cr, cx + std::cos(angle) * radius * 0.45, cy + std::sin(angle) * radius * 0.45);
    cairo_line_to(cr, cx + std::cos(angle) * radius * 0.9, cy + std::sin(angle) * radius * 0.9);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

// Replaces the current path and leaves the new one in the context for the caller to use. A fill or
// stroke consumes it, so drawSublayers traces again for each. Elements with too few points are
// skipped.
void tracePath(cairo_t* cr, const BezierPath& path) {
  cairo_new_path(cr);
  for (const auto& e : path.elements()) {
    const auto& p = e.points;
    switch (e.op) {
      case BezierPath::Op::Move:
        if (!p.empty()) cairo_move_to(cr, p.back().x, p.back().y);
        break;
      case BezierPath::Op::Line:
        if (!p.empty()) cairo_line_to(cr, p.back().x, p.back().y);
        break;
      case BezierPath::Op::Quad:
        // cairo has cubic curves only, so the quadratic is raised to an equal cubic: its control
        // points lie two thirds of the way from each end to the single control point. From (0,0)
        // to (60,0) with control (30,60), they are (20,40) and (40,40).
        if (p.size() >= 2) {
          double x0 = 0, y0 = 0;
          if (cairo_has_current_point(cr)) cairo_get_current_point(cr, &x0, &y0);
          const cg::Point c = p[0], end = p.back();
          cairo_curve_to(cr, x0 + 2.0 / 3 * (c.x - x0), y0 + 2.0 / 3 * (c.y - y0), end.x + 2.0 / 3 * (c.x - end.x),
                         end.y + 2.0 / 3 * (c.y - end.y), end.x, end.y);
        }
        break;
      case BezierPath::Op::Curve:
        if (p.size() >= 3) cairo_curve_to(cr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        break;
      case BezierPath::Op::Arc:
        if (p.empty()) break;
        // cairo_arc goes through increasing angles, which is clockwise on screen with y pointing
        // down. If there is a current point, cairo first draws a line from it to the start of the
        // arc.
        if (e.clockwise) cairo_arc(cr, p.back().x, p.back().y, e.radius, e.startAngle, e.endAngle);
        else cairo_arc_negative(cr, p.back().x, p.back().y, e.radius, e.startAngle, e.endAngle);
        break;
      case BezierPath::Op::Close:
        cairo_close_path(cr);
        break;
    }
  }
}

// A stroke's start or end as it first shows: the value an animation of it starts from, else the
// layer's own.
double strokeValue(const ca::Layer& layer, const std::string& key, double model) {
  // Held in a std::function so it can call itself for groups inside groups. A basic animation
  // counts when its key path matches and its start value is a double.
  std::function<std::optional<double>(const std::shared_ptr<ca::Animation>&)> from =
      [&](const std::shared_ptr<ca::Animation>& a) -> std::optional<double> {
    if (auto basic = std::dynamic_pointer_cast<ca::BasicAnimation>(a); basic && basic->keyPath == key)
      if (const double* v = std::get_if<double>(&basic->fromValue)) return *v;
    if (auto group = std::dynamic_pointer_cast<ca::AnimationGroup>(a))
      for (const auto& inner : group->animations)
        if (auto v = from(inner)) return v;
    return std::nullopt;
  };
  // The first match in key order wins. With a model strokeEnd of 1 and an animation starting at 0,
  // the result is 0, and drawSublayers then draws no stroke.
  for (const auto& k : layer.animationKeys())
    if (auto v = from(layer.animationForKey(k))) return *v;
  return model;
}

// Sublayers a view's layer holds (rings, bars), drawn over the view's content: shapes are filled
// and stroked, between their stroke start and end.
void drawSublayers(cairo_t* cr, const ca::Layer& layer) {
  for (const auto& sub : layer.sublayers()) {
    if (!sub || sub->hidden || sub->opacity < 0.01) continue;
    cairo_save(cr);
    const cg::Rect f = sub->frame();
    // Puts the sublayer's bounds origin on its frame's origin in the parent's space, so the
    // drawing below can use bounds coordinates. The restore at the end of the loop undoes it for
    // the next sibling.
    cairo_translate(cr, f.origin.x - sub->bounds().origin.x, f.origin.y - sub->bounds().origin.y);
    if (sub->backgroundColor && sub->backgroundColor->alpha > 0) {
      setColor(cr, *sub->backgroundColor, sub->opacity);
      roundedRect(cr, sub->bounds(), sub->cornerRadius);
      cairo_fill(cr);
    }
    if (auto* shape = dynamic_cast<const ca::ShapeLayer*>(sub.get()); shape && shape->path) {
      if (shape->fillColor && shape->fillColor->alpha > 0) {
        tracePath(cr, *shape->path);
        setColor(cr, *shape->fillColor, sub->opacity);
        cairo_fill(cr);
      }
      // Clamped to the path's extent, because the dash arithmetic below takes these as fractions
      // of its length.
      const double start = std::clamp(strokeValue(*shape, "strokeStart", shape->strokeStart), 0.0, 1.0);
      const double end = std::clamp(strokeValue(*shape, "strokeEnd", shape->strokeEnd), 0.0, 1.0);
      if (shape->strokeColor && shape->strokeColor->alpha > 0 && shape->lineWidth > 0 && end > start) {
        tracePath(cr, *shape->path);
        // Flattening turns curves into short line segments, so the length can be summed as plain
        // distances.
        cairo_path_t* flat = cairo_copy_path_flat(cr);
        double length = 0, lx = 0, ly = 0;
        // Each cairo path element is a header followed by its points, and header.length counts
        // both, so it is the step to the next header. The element's point is at i + 1.
        for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
          const auto& h = flat->data[i].header;
          if (h.type == CAIRO_PATH_MOVE_TO || h.type == CAIRO_PATH_LINE_TO) {
            const auto& pt = flat->data[i + 1].point;
            if (h.type == CAIRO_PATH_LINE_TO) length += std::hypot(pt.x - lx, pt.y - ly);
            lx = pt.x;
            ly = pt.y;
          }
        }
        cairo_path_destroy(flat);
        // An entire stroke is left undashed, and a path without length cannot be dashed.
        if (length > 0 && (start > 0 || end < 1)) {
          // A dash the length of the visible part, then a gap as long as the path, so it does not
          // repeat. For length 100 from 0.25 to 0.75, the dash is 50, the gap 100 and the offset
          // -25, which starts the ink at 25 and ends it at 75.
          const double dashes[] = {length * (end - start), length};
          cairo_set_dash(cr, dashes, 2, -length * start);
        }
        cairo_set_line_width(cr, shape->lineWidth);
        cairo_set_line_cap(cr, shape->lineCap == "round"    ? CAIRO_LINE_CAP_ROUND
                               : shape->lineCap == "square" ? CAIRO_LINE_CAP_SQUARE
                                                            : CAIRO_LINE_CAP_BUTT);
        setColor(cr, *shape->strokeColor, sub->opacity);
        cairo_stroke(cr);
        // The nested sublayers below are drawn in the same saved state, and a full stroke sets no
        // dash of its own, so a leftover one would cut it.
        cairo_set_dash(cr, nullptr, 0, 0);
      }
    }
    if (sub->contents) drawBitmap(cr, sub->contents, sub->bounds());
    drawSublayers(cr, *sub);
    cairo_restore(cr);
  }
}

// Built on first use, so a source can be registered while other global objects are still being
// initialised.
std::vector<ViewRenderer::ContentSource>& contentSources() {
  static std::vector<ViewRenderer::ContentSource> sources;
  return sources;
}

// Paints bottom to top: registered sources in the order they were added, the layer's contents,
// then what the view's type draws.
void drawContent(cairo_t* cr, View& view, bool drawsText) {
  const cg::Rect bounds = view.bounds();
  // A source returns null for views it has nothing for. A result is stretched over the bounds
  // whatever the content mode.
  for (const auto& source : contentSources())
    if (auto pixels = source(view)) drawBitmap(cr, pixels, bounds);
  const auto& layer = view.layer();
  if (layer->contents) {
    cg::Rect where =
        placeImage({double(layer->contents->width()), double(layer->contents->height())}, bounds,
                   view.contentMode());
    drawBitmap(cr, layer->contents, where);
  }
  // Image views, buttons and spinners take their own branch and do not reach the text one, so a
  // button paints just its background image here.
  if (auto* imageView = dynamic_cast<ImageView*>(&view)) {
    const auto& image = imageView->isHighlighted() && imageView->highlightedImage()
                            ? imageView->highlightedImage()
                            : imageView->image();
    drawImage(cr, image, bounds, view.contentMode(), &view);
  } else if (auto* button = dynamic_cast<Button*>(&view)) {
    drawImage(cr, button->currentBackgroundImage(), bounds, ViewContentMode::ScaleToFill);
  } else if (auto* spinner = dynamic_cast<ActivityIndicatorView*>(&view)) {
    drawSpinner(cr, *spinner);
  } else if (drawsText) {
    drawText(cr, TextDrawing::of(view), bounds);
  }
}

// How a tree is drawn: with or without its text, and with the values a running animation shows
// (what the screen shows) or with the model's (what rendering a layer into an image gives).
struct Pass {
  // Off leaves out what drawText would paint; images, sources and sublayers are still drawn.
  bool text = true;
  // Chooses between presentationAlpha() and alpha(). Position, transform and colours come from the
  // model in both cases.
  bool presentation = false;
};

// Draws one view and its subtree, expecting the context to be in the superview's bounds space, or
// in the target image's space for the root. The root ignores its own centre, transform, opacity
// and hidden flag, so a view can be rendered wherever it sits.
void renderTree(cairo_t* cr, View& view, bool root, const Pass& pass) {
  const double shown = pass.presentation ? view.presentationAlpha() : view.alpha();
  // A skipped view takes its whole subtree with it.
  if (!root && (view.isHidden() || shown < 0.01)) return;
  cairo_save(cr);
  const cg::Rect bounds = view.bounds();
  if (!root) {
    // Into the view's own space: centre, transform, then the bounds' origin at the top-left.
    const cg::Point c = view.center();
    const cg::AffineTransform t = view.transform();
    // These steps apply to points in reverse order, so the transform turns and scales about the
    // centre. With centre (50,30), size 20 by 10 and no transform, the top-left corner lands at
    // (40,25).
    cairo_translate(cr, c.x, c.y);
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr, &m);
    cairo_translate(cr, -bounds.size.width / 2, -bounds.size.height / 2);
  }
  // A bounds origin away from zero is a scroll offset: with y at 100, content at 100 shows at the
  // view's top edge.
  cairo_translate(cr, -bounds.origin.x, -bounds.origin.y);
  const double alpha = root ? 1 : shown;
  // The subtree is painted opaque into a group and blended once at the end. Applying the opacity
  // to each item would let overlapping subviews show through one another.
  if (alpha < 1) cairo_push_group(cr);

  const auto& layer = view.layer();
  const double radius = layer->cornerRadius;
  // Painted before the clip is set, because a bar's fill can reach past its bounds.
  if (auto fill = ViewRenderer::backgroundOf(view); fill && fill->color.alpha > 0) {
    setColor(cr, fill->color);
    roundedRect(cr, fill->area, radius);
    cairo_fill(cr);
  }
  if (auto line = barHairline(view)) {
    setColor(cr, line->color);
    cairo_rectangle(cr, line->area.origin.x, line->area.origin.y, line->area.size.width,
                    line->area.size.height);
    cairo_fill(cr);
  }
  // A second save, so the clip covers content, sublayers and subviews but is gone before the
  // border is stroked.
  cairo_save(cr);
  if (view.clipsToBounds()) {
    roundedRect(cr, bounds, radius);
    cairo_clip(cr);
  }
  drawContent(cr, view, pass.text);
  drawSublayers(cr, *layer);
  for (const auto& sub : view.subviews())
    if (sub) renderTree(cr, *sub, false, pass);
  cairo_restore(cr);
  if (layer->borderWidth > 0 && layer->borderColor) {
    // The border lies inside the bounds, over the subviews.
    const double w = layer->borderWidth;
    // A stroke straddles its path, so the path moves in by half the width. A border of 2 on a 100
    // by 40 view follows a 98 by 38 rectangle starting at (1,1) and covers the outer 2 points; a
    // radius of 8 becomes 7 to stay concentric.
    cg::Rect inner{{bounds.origin.x + w / 2, bounds.origin.y + w / 2},
                   {bounds.size.width - w, bounds.size.height - w}};
    roundedRect(cr, inner, std::max(0.0, radius - w / 2));
    setColor(cr, *layer->borderColor);
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
  }

  if (alpha < 1) {
    // Popping also returns to the graphics state of the push, so the saves made in between must be
    // balanced by now.
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
  }
  cairo_restore(cr);
}

}  // namespace

namespace {

// An image of `size` points at `scale` with what `draw` puts on it, in points.
ImagePtr drawImageOf(cg::Size size, double scale, bool opaque,
                     const std::function<void(cairo_t*)>& draw) {
  // A scale of zero or less means the main screen's.
  if (scale <= 0) scale = Screen::mainScreen()->scale();
  // Rounded up so that a partial pixel at the edge is kept: 33.4 points at a scale of 2 make 67
  // pixels.
  const double pw = std::ceil(size.width * scale), ph = std::ceil(size.height * scale);
  // Written as a negation so that NaN fails as well. The tests come before the conversions to
  // integers, which are undefined for values out of range.
  if (!(pw >= 1 && ph >= 1) ||
      !cg::checkedRowBytes(static_cast<std::uint64_t>(pw), static_cast<std::uint64_t>(ph)))
    return nullptr;
  const int w = static_cast<int>(pw), h = static_cast<int>(ph);
  cairo_surface_t* surface =
      cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  // The opaque format carries no alpha, so it gets an explicit black ground; a new ARGB32 surface
  // starts out transparent.
  if (opaque) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  // From here on the callback draws in points.
  cairo_scale(cr, scale, scale);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // The pixels belong to the surface, so they are copied before it is destroyed. The stride goes
  // along to the bitmap, since rows may be padded.
  std::vector<std::uint8_t> bytes(data, data + static_cast<std::size_t>(stride) * h);
  cairo_surface_destroy(surface);
  auto bitmap = cg::Bitmap::create(
      w, h, stride, opaque ? cg::BitmapDisplayOpaque : cg::BitmapDisplayAlpha, std::move(bytes));
  return Image::imageWithCGImage(bitmap, scale);
}

}  // namespace

// `size` is independent of the view's bounds: a larger one leaves an empty margin and a smaller
// one crops. Layout runs inside the callback, so it is skipped when no surface could be made.
ImagePtr ViewRenderer::renderView(const View::Ptr& view, cg::Size size, double scale, bool opaque) {
  if (!view) return nullptr;
  return drawImageOf(size, scale, opaque, [&](cairo_t* cr) {
    view->layoutSubtreeIfNeeded();
    renderTree(cr, *view, true, Pass{});
  });
}

ImagePtr ViewRenderer::snapshotScreen(const std::vector<View::Ptr>& windows, double scale,
                                      const ScreenOptions& options) {
  return drawImageOf(Screen::mainScreen()->bounds().size, scale, true, [&](cairo_t* cr) {
    for (const auto& window : windows) {
      if (!window) continue;
      window->layoutSubtreeIfNeeded();
      // Windows are not drawn as roots, so their position, opacity and hidden flag count. They are
      // painted in list order, a later one over an earlier one, on black.
      renderTree(cr, *window, false, Pass{options.text, true});
    }
  });
}

void ViewRenderer::addContentSource(ContentSource source) {
  // An empty function is dropped here because drawContent calls the entries unchecked.
  if (source) contentSources().push_back(std::move(source));
}

ImagePtr ViewRenderer::snapshot(const View::Ptr& view, double scale) {
  if (!view) return nullptr;
  // Parts where nothing is drawn stay transparent in the result.
  return renderView(view, view->bounds().size, scale, false);
}

// Prefers the image's own bitmap, then the first frame of its encoded data, then a bitmap made
// from its fill colour. Data that no source can open falls through to the colour; null means none
// of them applied.
cg::BitmapPtr ViewRenderer::bitmapOf(const ImagePtr& image) {
  if (!image) return nullptr;
  if (image->CGImage()) return image->CGImage();
  if (!image->data().empty()) {
    if (auto source = imageio::ImageSource::createWithData(image->data()))
      return source->createImageAtIndex(0);
  }
  if (image->fillColor()) {
    cairo_surface_t* s = nullptr;
    // Rendered at the image's own scale: 10 by 10 points at a scale of 3 give 30 by 30 pixels.
    const double pw = std::ceil(image->size().width * image->scale());
    const double ph = std::ceil(image->size().height * image->scale());
    if (!(pw >= 1 && ph >= 1) ||
        !cg::checkedRowBytes(static_cast<std::uint64_t>(pw), static_cast<std::uint64_t>(ph)))
      return nullptr;
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(pw), int(ph));
    cairo_t* cr = cairo_create(s);
    setColor(cr, *image->fillColor());
    // cairo stores the colour premultiplied by its alpha, which matches the display format given
    // to the bitmap below.
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<std::uint8_t> bytes(data, data + static_cast<std::size_t>(stride) * int(ph));
    cairo_surface_destroy(s);
    return cg::Bitmap::create(std::size_t(pw), std::size_t(ph), stride, cg::BitmapDisplayAlpha,
                              std::move(bytes));
  }
  return nullptr;
}

std::optional<ns::Data> ViewRenderer::pngData(const ImagePtr& image) {
  auto bitmap = bitmapOf(image);
  if (!bitmap) return std::nullopt;
  auto destination = imageio::ImageDestination::createWithData(imageio::kTypePNG, 1);
  if (!destination) return std::nullopt;
  destination->addImage(bitmap);
  // The encoded bytes are read only after finalize() has succeeded.
  if (!destination->finalize()) return std::nullopt;
  return destination->data();
}

bool ViewRenderer::writePNG(const ImagePtr& image, const std::string& path) {
  auto data = pngData(image);
  if (!data) return false;
  std::error_code ec;
  // Written beside the target and then renamed over it, so someone reading `path` does not meet a
  // file still being written. Staying in the same directory keeps the rename within one file
  // system.
  const std::string temporary = path + ".partial";
  {
    // The enclosing block closes the stream, and so flushes it, before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(data->data()),
              static_cast<std::streamsize>(data->size()));
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::filesystem::rename(temporary, path, ec);
  if (ec) std::filesystem::remove(temporary, ec);
  return !ec;
}

std::optional<ViewRenderer::Fill> ViewRenderer::backgroundOf(const View& view) {
  std::optional<cg::Color> color = view.layer()->backgroundColor;
  // The view's own colour wins over the layer's.
  if (view.backgroundColor()) color = static_cast<const cg::Color&>(*view.backgroundColor());
  if (auto* effect = dynamic_cast<const VisualEffectView*>(&view); effect && (!color || color->alpha <= 0)) {
    // A blur stands in as its tint over what lies behind (nothing is blurred).
    if (auto blur = std::dynamic_pointer_cast<const BlurEffect>(effect->effect())) {
      switch (blur->style) {
        case BlurEffectStyle::Dark:
          return Fill{{0.12, 0.12, 0.12, 0.95}, view.bounds()};
        case BlurEffectStyle::ExtraDark:
          return Fill{{0.06, 0.06, 0.06, 0.95}, view.bounds()};
        case BlurEffectStyle::ExtraLight:
          return Fill{{0.98, 0.98, 0.98, 0.97}, view.bounds()};
        default:
          return Fill{{0.95, 0.95, 0.95, 0.95}, view.bounds()};
      }
    }
  }
  if (!isBar(view)) {
    if (!color) return std::nullopt;
    return Fill{*color, view.bounds()};
  }
  // Bars draw their tint (white when none is set) where they stand and in the screen edge's strip
  // they border on, as the device does.
  std::optional<cg::Color> tint;
  ImagePtr image;
  if (auto* nav = dynamic_cast<const NavigationBar*>(&view)) {
    tint = nav->barTintColor;
    image = nav->backgroundImage;
  }
  if (auto* tab = dynamic_cast<const TabBar*>(&view)) {
    tint = tab->barTintColor;
    image = tab->backgroundImage;
  }
  // A background image of one colour (what bars are usually given) is that colour.
  if (image && image->fillColor()) tint = *image->fillColor();
  if (auto* tool = dynamic_cast<const Toolbar*>(&view)) tint = tool->barTintColor;
  // Order of choice for bars: the view's or layer's colour, then the tint, which a one-colour
  // background image has replaced by now, then a near-white.
  cg::Color fill = color ? *color : tint ? *tint : cg::Color{0.98, 0.98, 0.98, 1};
  // Both stay zero for a bar outside a window, which then fills its bounds alone.
  double up = 0, down = 0;
  if (auto window = view.window()) {
    const cg::Rect inWindow = view.convertRectToView(view.bounds(), nullptr);
    const cg::EdgeInsets safe = Screen::mainScreen()->safeAreaInsets();
    const double statusBar = std::max(safe.top, 20.0);
    // Extends a navigation bar that starts within the status bar's height, with half a point of
    // slack. With a top inset of 44, a bar at y 44 reaches up 44, while one at y 100 is taken as
    // lying in mid-screen and is not extended.
    if (dynamic_cast<const NavigationBar*>(&view) && inWindow.origin.y > 0 &&
        inWindow.origin.y <= statusBar + 0.5)
      up = inWindow.origin.y;
    // The same for tab bars and toolbars at the bottom. In a window 800 high with a bottom inset
    // of 34, a bar ending at 766 reaches down 34; one ending at 700 leaves 100 and stays as it is.
    const double below = window->bounds().size.height - cg::RectGetMaxY(inWindow);
    if (!dynamic_cast<const NavigationBar*>(&view) && below > 0 && below <= safe.bottom + 0.5)
      down = below;
  }
  return Fill{fill, barArea(view, up, down)};
}

}  // namespace ui
