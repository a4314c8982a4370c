// Draws a view tree into pixels on cairo: what rendering a layer into an image context gives on the
// device, and what tests save to look at a window. Each view draws its background (inside its
// corner radius), its content (a layer's bitmap, an image view's image, a label's, button's or
// text field's text and a button's images), then its subviews in order, clipped to its bounds
// when it masks to them, and last its border; alpha applies to the view and everything in it.
// Hidden subviews draw nothing. Bars draw their tint and separator line. Text goes where the text
// layout puts it (TextDrawing: line breaks, line count, truncation), its glyphs drawn by Pango in
// one installed face and narrowed where they would overrun the metrics' width; geometry follows
// the views exactly. Views whose
// pixels come from elsewhere (a web view's page) give them through a content source.
// Main thread only (it reads live views). Not a compositor: no shadows, blurs or animations.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Geometry.h"
#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

namespace ui {

class ViewRenderer {
 public:
  // The view's bounds drawn at the top-left of an image of `size` points at `scale` pixels per
  // point (a scale of 0 or less means the main screen's). An opaque image starts black, else
  // clear. nullptr for a null view or an empty or oversized image.
  static ImagePtr renderView(const View::Ptr& view, cg::Size size, double scale, bool opaque);
  // The view at its own bounds size.
  static ImagePtr snapshot(const View::Ptr& view, double scale = 1);
  // What the screen shows: the windows (back first) drawn at their frames over black, hidden ones
  // left out, each view at the alpha a running animation gives it at the moment (renderView draws
  // the model's values, as rendering a layer does). Without text, it is what lies behind every
  // text (what contrast is measured against).
  struct ScreenOptions {
    bool text = true;
  };
  static ImagePtr snapshotScreen(const std::vector<View::Ptr>& windows, double scale,
                                 const ScreenOptions& options);
  static ImagePtr snapshotScreen(const std::vector<View::Ptr>& windows, double scale = 1) {
    return snapshotScreen(windows, scale, ScreenOptions{});
  }
  // The colour a view fills behind its content and the area it fills, in its bounds coordinates:
  // its background colour over its bounds; a bar's tint (white when unset), reaching into the
  // status bar's or the home indicator's strip it borders on. nullopt when it fills nothing.
  struct Fill {
    cg::Color color;
    cg::Rect area;
  };
  static std::optional<Fill> backgroundOf(const View& view);
  // The pixels of an image as they would be drawn (its bitmap, its decoded bytes, or its fill
  // colour over its size); nullptr when it has none of them.
  static cg::BitmapPtr bitmapOf(const ImagePtr& image);
  // PNG bytes of an image; nullopt when it has no pixels or encoding fails.
  static std::optional<ns::Data> pngData(const ImagePtr& image);
  // Writes the PNG to `path` through a temporary file renamed into place; false on any failure.
  static bool writePNG(const ImagePtr& image, const std::string& path);

  // The pixels a kind of view shows of its own, drawn over its bounds before its subviews;
  // nullptr for a view the source does not know. Sources are added once, at start-up.
  using ContentSource = std::function<cg::BitmapPtr(const View&)>;
  static void addContentSource(ContentSource source);
};

}  // namespace ui
