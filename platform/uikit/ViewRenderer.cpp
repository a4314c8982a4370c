#include "platform/uikit/ViewRenderer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TextField.h"

namespace ui {

namespace {

void setColor(cairo_t* cr, const cg::Color& c, double alpha = 1) {
  cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
}

void roundedRect(cairo_t* cr, const cg::Rect& r, double radius) {
  radius = std::clamp(radius, 0.0, std::min(r.size.width, r.size.height) / 2);
  if (radius <= 0) {
    cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    return;
  }
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// A cairo surface holding a copy of the bitmap in cairo's premultiplied layout.
cairo_surface_t* surfaceOf(const cg::BitmapPtr& bitmap) {
  if (!bitmap) return nullptr;
  auto display = cg::bitmapConverted(bitmap, cg::BitmapDisplayAlpha);
  if (!display) return nullptr;
  const int w = static_cast<int>(display->width()), h = static_cast<int>(display->height());
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  unsigned char* dst = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int row = 0; row < h; ++row)
    std::memcpy(dst + static_cast<std::size_t>(row) * stride,
                display->bytes() + static_cast<std::size_t>(row) * display->bytesPerRow(),
                static_cast<std::size_t>(w) * 4);
  cairo_surface_mark_dirty(s);
  return s;
}

// Where an image of `size` goes in `box` under a content mode.
cg::Rect placeImage(cg::Size size, const cg::Rect& box, ViewContentMode mode) {
  if (size.width <= 0 || size.height <= 0) return box;
  const double sx = box.size.width / size.width, sy = box.size.height / size.height;
  auto centred = [&](double w, double h) {
    return cg::Rect{
        {box.origin.x + (box.size.width - w) / 2, box.origin.y + (box.size.height - h) / 2},
        {w, h}};
  };
  switch (mode) {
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
    default:
      return box;
  }
}

void drawBitmap(cairo_t* cr, const cg::BitmapPtr& bitmap, const cg::Rect& rect) {
  cairo_surface_t* s = surfaceOf(bitmap);
  if (!s || rect.size.width <= 0 || rect.size.height <= 0) {
    if (s) cairo_surface_destroy(s);
    return;
  }
  cairo_save(cr);
  cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  cairo_clip(cr);
  cairo_translate(cr, rect.origin.x, rect.origin.y);
  cairo_scale(cr, rect.size.width / bitmap->width(), rect.size.height / bitmap->height());
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(s);
}

void drawImage(cairo_t* cr, const ImagePtr& image, const cg::Rect& box, ViewContentMode mode) {
  if (!image) return;
  cg::Rect where = placeImage(image->size(), box, mode);
  if (image->fillColor() && !image->CGImage() && image->data().empty()) {
    setColor(cr, *image->fillColor());
    cairo_rectangle(cr, where.origin.x, where.origin.y, where.size.width, where.size.height);
    cairo_fill(cr);
    return;
  }
  drawBitmap(cr, ViewRenderer::bitmapOf(image), where);
}

std::vector<std::string> linesOf(const std::string& text, int numberOfLines) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  if (numberOfLines > 0 && static_cast<int>(lines.size()) > numberOfLines)
    lines.resize(numberOfLines);
  return lines;
}

// Lines of text centred vertically in `box`, aligned horizontally as asked. Pango picks a font
// per glyph, so Chinese text draws with whichever installed font has it.
void drawText(cairo_t* cr, const std::string& text, const Font& font, const cg::Color& color,
              TextAlignment alignment, const cg::Rect& box, int numberOfLines = 1) {
  if (text.empty() || box.size.width <= 0 || box.size.height <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, box.origin.x, box.origin.y, box.size.width, box.size.height);
  cairo_clip(cr);
  setColor(cr, color);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, "sans-serif");
  pango_font_description_set_weight(
      description, font.weight() >= FontWeight::Semibold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  const double size = font.pointSize() > 0 ? font.pointSize() : 17;
  pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);

  auto lines = linesOf(text, numberOfLines);
  pango_layout_set_text(layout, "Ag", -1);
  int lineWidth = 0, lineHeight = 0;
  pango_layout_get_pixel_size(layout, &lineWidth, &lineHeight);
  double y = box.origin.y + (box.size.height - double(lineHeight) * lines.size()) / 2;
  for (const auto& line : lines) {
    pango_layout_set_text(layout, line.c_str(), static_cast<int>(line.size()));
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    double x = box.origin.x;
    if (alignment == TextAlignment::Center)
      x += (box.size.width - width) / 2;
    else if (alignment == TextAlignment::Right)
      x += box.size.width - width;
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    y += lineHeight;
  }
  g_object_unref(layout);
  cairo_restore(cr);
}

std::vector<ViewRenderer::ContentSource>& contentSources() {
  static std::vector<ViewRenderer::ContentSource> sources;
  return sources;
}

void drawContent(cairo_t* cr, View& view) {
  const cg::Rect bounds = view.bounds();
  for (const auto& source : contentSources())
    if (auto pixels = source(view)) drawBitmap(cr, pixels, bounds);
  const auto& layer = view.layer();
  if (layer->contents) {
    cg::Rect where =
        placeImage({double(layer->contents->width()), double(layer->contents->height())}, bounds,
                   view.contentMode());
    drawBitmap(cr, layer->contents, where);
  }
  if (auto* imageView = dynamic_cast<ImageView*>(&view)) {
    const auto& image = imageView->isHighlighted() && imageView->highlightedImage()
                            ? imageView->highlightedImage()
                            : imageView->image();
    drawImage(cr, image, bounds, view.contentMode());
  } else if (auto* label = dynamic_cast<Label*>(&view)) {
    cg::Color color = label->textColor();
    if (label->isHighlighted() && label->highlightedTextColor())
      color = *label->highlightedTextColor();
    drawText(cr, label->text(), label->font(), color, label->textAlignment(),
             label->textRectForBounds(bounds, label->numberOfLines()), label->numberOfLines());
  } else if (auto* button = dynamic_cast<Button*>(&view)) {
    drawImage(cr, button->currentBackgroundImage(), bounds, ViewContentMode::ScaleToFill);
  } else if (auto* field = dynamic_cast<TextField*>(&view)) {
    const bool placeholder = field->text().empty();
    std::string shown = field->text();
    if (field->isSecureTextEntry() && !placeholder) {
      std::string dots;
      for (std::size_t i = 0; i < field->textLength(); ++i) dots += "\u2022";
      shown = dots;
    }
    cg::Color color =
        field->textColor() ? static_cast<cg::Color>(*field->textColor()) : cg::Color{0, 0, 0, 1};
    if (placeholder) {
      shown = field->placeholder();
      color = cg::Color{0.7, 0.7, 0.72, 1};
    }
    cg::Rect box{{bounds.origin.x + 4, bounds.origin.y},
                 {bounds.size.width - 8, bounds.size.height}};
    drawText(cr, shown, field->font(), color, field->textAlignment(), box);
  }
}

void renderTree(cairo_t* cr, View& view, bool root) {
  if (!root && (view.isHidden() || view.alpha() < 0.01)) return;
  cairo_save(cr);
  const cg::Rect bounds = view.bounds();
  if (!root) {
    // Into the view's own space: centre, transform, then the bounds' origin at the top-left.
    const cg::Point c = view.center();
    const cg::AffineTransform t = view.transform();
    cairo_translate(cr, c.x, c.y);
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr, &m);
    cairo_translate(cr, -bounds.size.width / 2, -bounds.size.height / 2);
  }
  cairo_translate(cr, -bounds.origin.x, -bounds.origin.y);
  const double alpha = root ? 1 : view.alpha();
  if (alpha < 1) cairo_push_group(cr);

  const auto& layer = view.layer();
  const double radius = layer->cornerRadius;
  std::optional<cg::Color> background = layer->backgroundColor;
  if (view.backgroundColor()) background = static_cast<const cg::Color&>(*view.backgroundColor());
  if (background && background->alpha > 0) {
    setColor(cr, *background);
    roundedRect(cr, bounds, radius);
    cairo_fill(cr);
  }
  cairo_save(cr);
  if (view.clipsToBounds()) {
    roundedRect(cr, bounds, radius);
    cairo_clip(cr);
  }
  drawContent(cr, view);
  for (const auto& sub : view.subviews())
    if (sub) renderTree(cr, *sub, false);
  cairo_restore(cr);
  if (layer->borderWidth > 0 && layer->borderColor) {
    // The border lies inside the bounds, over the subviews.
    const double w = layer->borderWidth;
    cg::Rect inner{{bounds.origin.x + w / 2, bounds.origin.y + w / 2},
                   {bounds.size.width - w, bounds.size.height - w}};
    roundedRect(cr, inner, std::max(0.0, radius - w / 2));
    setColor(cr, *layer->borderColor);
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
  }

  if (alpha < 1) {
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
  if (scale <= 0) scale = Screen::mainScreen()->scale();
  const double pw = std::ceil(size.width * scale), ph = std::ceil(size.height * scale);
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
  if (opaque) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  cairo_scale(cr, scale, scale);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);

  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<std::uint8_t> bytes(data, data + static_cast<std::size_t>(stride) * h);
  cairo_surface_destroy(surface);
  auto bitmap = cg::Bitmap::create(
      w, h, stride, opaque ? cg::BitmapDisplayOpaque : cg::BitmapDisplayAlpha, std::move(bytes));
  return Image::imageWithCGImage(bitmap, scale);
}

}  // namespace

ImagePtr ViewRenderer::renderView(const View::Ptr& view, cg::Size size, double scale, bool opaque) {
  if (!view) return nullptr;
  return drawImageOf(size, scale, opaque, [&](cairo_t* cr) {
    view->layoutSubtreeIfNeeded();
    renderTree(cr, *view, true);
  });
}

ImagePtr ViewRenderer::snapshotScreen(const std::vector<View::Ptr>& windows, double scale) {
  return drawImageOf(Screen::mainScreen()->bounds().size, scale, true, [&](cairo_t* cr) {
    for (const auto& window : windows) {
      if (!window) continue;
      window->layoutSubtreeIfNeeded();
      renderTree(cr, *window, false);
    }
  });
}

void ViewRenderer::addContentSource(ContentSource source) {
  if (source) contentSources().push_back(std::move(source));
}

ImagePtr ViewRenderer::snapshot(const View::Ptr& view, double scale) {
  if (!view) return nullptr;
  return renderView(view, view->bounds().size, scale, false);
}

cg::BitmapPtr ViewRenderer::bitmapOf(const ImagePtr& image) {
  if (!image) return nullptr;
  if (image->CGImage()) return image->CGImage();
  if (!image->data().empty()) {
    if (auto source = imageio::ImageSource::createWithData(image->data()))
      return source->createImageAtIndex(0);
  }
  if (image->fillColor()) {
    cairo_surface_t* s = nullptr;
    const double pw = std::ceil(image->size().width * image->scale());
    const double ph = std::ceil(image->size().height * image->scale());
    if (!(pw >= 1 && ph >= 1) ||
        !cg::checkedRowBytes(static_cast<std::uint64_t>(pw), static_cast<std::uint64_t>(ph)))
      return nullptr;
    s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(pw), int(ph));
    cairo_t* cr = cairo_create(s);
    setColor(cr, *image->fillColor());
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
  if (!destination->finalize()) return std::nullopt;
  return destination->data();
}

bool ViewRenderer::writePNG(const ImagePtr& image, const std::string& path) {
  auto data = pngData(image);
  if (!data) return false;
  std::error_code ec;
  const std::string temporary = path + ".partial";
  {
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

}  // namespace ui
