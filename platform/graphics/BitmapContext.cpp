/*
 * Draws with cairo into an image surface it owns and hands the result out as a Bitmap. create
 * installs a flipped matrix, and later transforms multiply onto it, so callers work with y
 * pointing up. Transform, clip, blend mode and the current path live in the cairo context between
 * calls. The path-building methods add to that path, and filling, stroking or clipping uses it up;
 * the rectangle and image calls go through the same path.
 */
#include "platform/graphics/BitmapContext.h"

#include <cairo.h>

#include <vector>

namespace cg {

std::unique_ptr<BitmapContext> BitmapContext::create(std::size_t width, std::size_t height, BitmapInfo info) {
  // Cairo's image surfaces stop at 32767 per side. The pixel limit may refuse sooner: by default
  // 32767 x 4096 is already too large.
  if (!isSupportedLayout(info) || !checkedRowBytes(width, height) || width > 32767 || height > 32767) return nullptr;
  std::unique_ptr<BitmapContext> ctx(new BitmapContext());
  ctx->width_ = width;
  ctx->height_ = height;
  ctx->info_ = info;
  // ARGB32 is a native-endian word, so on a little-endian machine its bytes are B, G, R, A.
  // drawImage and makeImage rely on this matching BitmapDisplayAlpha.
  ctx->surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
  // Cairo returns an error object rather than null. On an early return the unique_ptr runs the
  // destructor, which releases whatever was created.
  if (cairo_surface_status(ctx->surface_) != CAIRO_STATUS_SUCCESS) return nullptr;
  ctx->cr_ = cairo_create(ctx->surface_);
  if (cairo_status(ctx->cr_) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Bottom-left origin, y up.
  cairo_matrix_t flip;
  // Maps y to height - y: in a context 100 high, y = 0 lands on the bottom edge and y = 100 on the
  // top.
  cairo_matrix_init(&flip, 1, 0, 0, -1, 0, double(height));
  cairo_set_matrix(ctx->cr_, &flip);
  return ctx;
}

BitmapContext::~BitmapContext() {
  if (cr_) cairo_destroy(cr_);
  if (surface_) cairo_surface_destroy(surface_);
}

// Follows the current transform and clip, unlike clear(). The restore brings back the blend mode
// that the clear operator replaced.
void BitmapContext::clearRect(const Rect& rect) {
  cairo_save(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
  cairo_rectangle(cr_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void BitmapContext::clear() {
  // Cairo needs a flush before its memory is written directly and a dirty mark afterwards;
  // otherwise pending drawing or cached content could disagree with the bytes.
  cairo_surface_flush(surface_);
  unsigned char* p = cairo_image_surface_get_data(surface_);
  std::size_t stride = std::size_t(cairo_image_surface_get_stride(surface_));
  std::fill(p, p + stride * height_, 0);
  cairo_surface_mark_dirty(surface_);
}

// The colour is given straight; cairo premultiplies it. The current blend mode applies.
void BitmapContext::fillRect(const Rect& rect, double r, double g, double b, double a) {
  cairo_save(cr_);
  cairo_set_source_rgba(cr_, r, g, b, a);
  cairo_rectangle(cr_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void BitmapContext::drawImage(const Rect& rect, const BitmapPtr& image) {
  // A zero side would make the scale below non-invertible, and cairo would then keep the context
  // in an error state.
  if (!image || rect.size.width == 0 || rect.size.height == 0) return;
  // A view of the pixels as premultiplied BGRA; converted only when the layout differs.
  const std::size_t w = image->width(), h = image->height();
  std::vector<std::uint8_t> converted;
  const std::uint8_t* pixels = image->bytes();
  std::size_t stride = image->bytesPerRow();
  const bool native = image->bitmapInfo() == BitmapDisplayAlpha || image->bitmapInfo() == BitmapDisplayOpaque;
  // Cairo also requires row strides that are a multiple of 4, so a native image with odd rows is
  // repacked too.
  if (!native || stride % 4 != 0) {
    stride = w * 4;
    converted.resize(stride * h);
    if (!convertPixels(image->bytes(), image->bytesPerRow(), image->bitmapInfo(), converted.data(), stride,
                       BitmapDisplayAlpha, w, h))
      return;
    pixels = converted.data();
  }
  // RGB24 makes cairo ignore the fourth byte of an opaque image. A converted copy already has 255
  // there, so ARGB32 suits it.
  cairo_format_t format = image->bitmapInfo() == BitmapDisplayOpaque && converted.empty() ? CAIRO_FORMAT_RGB24
                                                                                          : CAIRO_FORMAT_ARGB32;
  // Cairo only reads from a source surface; the cast does not lead to writes.
  cairo_surface_t* src = cairo_image_surface_create_for_data(const_cast<unsigned char*>(pixels), format, int(w),
                                                             int(h), int(stride));
  // Even a failed surface is an object that has to be released.
  if (cairo_surface_status(src) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(src);
    return;
  }
  cairo_save(cr_);
  cairo_rectangle(cr_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  // cairo_paint covers the whole clip, and the padded edges set below would spread over it, so the
  // rectangle has to bound the drawing. It is set before the transform changes, while rect is
  // still in the caller's coordinates.
  cairo_clip(cr_);
  // The image's top row goes to the rectangle's top (max y) edge.
  cairo_translate(cr_, rect.origin.x, rect.origin.y + rect.size.height);
  // The negative y scale cancels the context's flip. For 100 image rows in a rectangle 50 high the
  // factor is -0.5, so the last row ends at rect.origin.y.
  cairo_scale(cr_, rect.size.width / double(w), -rect.size.height / double(h));
  cairo_set_source_surface(cr_, src, 0, 0);
  // Default and Medium both keep this filter.
  cairo_filter_t filter = CAIRO_FILTER_GOOD;
  switch (quality_) {
    case InterpolationQuality::None: filter = CAIRO_FILTER_NEAREST; break;
    case InterpolationQuality::Low: filter = CAIRO_FILTER_FAST; break;
    case InterpolationQuality::High: filter = CAIRO_FILTER_BEST; break;
    default: break;
  }
  // Filter and extend belong to the pattern that cairo_set_source_surface just made, so they must
  // be set after it. Padding repeats edge pixels, which stops scaled borders from fading into
  // transparency.
  cairo_pattern_set_filter(cairo_get_source(cr_), filter);
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
  cairo_paint(cr_);
  cairo_restore(cr_);
  // Detaches the surface from the pixel memory before the converted copy or the caller's image can
  // disappear.
  cairo_surface_finish(src);
  cairo_surface_destroy(src);
}

// The newest transform acts on coordinates first: after translating by (10, 0) and scaling by 2,
// the point (1, 0) lands at (12, 0).
void BitmapContext::translateCTM(double tx, double ty) { cairo_translate(cr_, tx, ty); }
void BitmapContext::scaleCTM(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void BitmapContext::rotateCTM(double angle) { cairo_rotate(cr_, angle); }
void BitmapContext::concatCTM(const AffineTransform& t) {
  cairo_matrix_t m;
  // The argument order gives x' = a * x + c * y + tx and y' = b * x + d * y + ty.
  cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
  cairo_transform(cr_, &m);
}
void BitmapContext::saveGState() { cairo_save(cr_); }
// Needs a matching saveGState(); an unmatched restore puts the cairo context into an error state
// that stops further drawing.
void BitmapContext::restoreGState() { cairo_restore(cr_); }
// Intersects with the existing clip, so the area can only shrink until a restore or resetClip().
void BitmapContext::clipToRect(const Rect& rect) {
  cairo_rectangle(cr_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  cairo_clip(cr_);
}

void BitmapContext::setBlendMode(int mode) {
  // Indexed directly by mode, so the order of entries must not change. Entry 26 holds OVER to keep
  // 27 on ADD.
  static const cairo_operator_t kOps[] = {
      CAIRO_OPERATOR_OVER,       CAIRO_OPERATOR_MULTIPLY,    CAIRO_OPERATOR_SCREEN,        CAIRO_OPERATOR_OVERLAY,
      CAIRO_OPERATOR_DARKEN,     CAIRO_OPERATOR_LIGHTEN,     CAIRO_OPERATOR_COLOR_DODGE,   CAIRO_OPERATOR_COLOR_BURN,
      CAIRO_OPERATOR_SOFT_LIGHT, CAIRO_OPERATOR_HARD_LIGHT,  CAIRO_OPERATOR_DIFFERENCE,    CAIRO_OPERATOR_EXCLUSION,
      CAIRO_OPERATOR_HSL_HUE,    CAIRO_OPERATOR_HSL_SATURATION, CAIRO_OPERATOR_HSL_COLOR, CAIRO_OPERATOR_HSL_LUMINOSITY,
      CAIRO_OPERATOR_CLEAR,      CAIRO_OPERATOR_SOURCE,      CAIRO_OPERATOR_IN,            CAIRO_OPERATOR_OUT,
      CAIRO_OPERATOR_ATOP,       CAIRO_OPERATOR_DEST_OVER,   CAIRO_OPERATOR_DEST_IN,       CAIRO_OPERATOR_DEST_OUT,
      CAIRO_OPERATOR_DEST_ATOP,  CAIRO_OPERATOR_XOR,         CAIRO_OPERATOR_OVER,          CAIRO_OPERATOR_ADD,
  };
  cairo_set_operator(cr_, mode >= 0 && mode < int(sizeof kOps / sizeof kOps[0]) ? kOps[mode] : CAIRO_OPERATOR_OVER);
}

void BitmapContext::setShouldAntialias(bool antialias) {
  cairo_set_antialias(cr_, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void BitmapContext::beginPath() { cairo_new_path(cr_); }
void BitmapContext::moveToPoint(double x, double y) { cairo_move_to(cr_, x, y); }
void BitmapContext::addLineToPoint(double x, double y) { cairo_line_to(cr_, x, y); }
// Cairo adds full turns to a1 until the direction fits: from 0 to -pi/2 counter-clockwise covers
// three quarters of a circle. An existing current point is joined to the start of the arc by a
// line.
void BitmapContext::addArc(double cx, double cy, double radius, double a0, double a1, bool clockwise) {
  // Angles grow counter-clockwise in the y-up user space, so a clockwise arc runs them down.
  if (clockwise)
    cairo_arc_negative(cr_, cx, cy, radius, a0, a1);
  else
    cairo_arc(cr_, cx, cy, radius, a0, a1);
}
void BitmapContext::addRect(const Rect& rect) {
  cairo_rectangle(cr_, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
}
void BitmapContext::closePath() { cairo_close_path(cr_); }

// Save and restore keep the rule and colour local, but the path is not part of cairo's saved
// state, so it stays used up. For two nested squares drawn in the same direction, even-odd leaves
// a hole and winding fills it.
void BitmapContext::fillPath(const Color& color, bool evenOdd) {
  cairo_save(cr_);
  cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_set_source_rgba(cr_, color.red, color.green, color.blue, color.alpha);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

// The width is in user space, so the current transform scales it. Unknown cap or join numbers fall
// back to butt and miter.
void BitmapContext::strokePath(const Color& color, double lineWidth, int lineJoin, int lineCap) {
  cairo_save(cr_);
  cairo_set_line_width(cr_, lineWidth);
  cairo_set_line_cap(cr_, lineCap == 1   ? CAIRO_LINE_CAP_ROUND
                          : lineCap == 2 ? CAIRO_LINE_CAP_SQUARE
                                         : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, lineJoin == 1   ? CAIRO_LINE_JOIN_ROUND
                           : lineJoin == 2 ? CAIRO_LINE_JOIN_BEVEL
                                           : CAIRO_LINE_JOIN_MITER);
  cairo_set_source_rgba(cr_, color.red, color.green, color.blue, color.alpha);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

// A save and restore pair would undo the clip as well, so the fill rule is put back by hand.
void BitmapContext::clipToPath(bool evenOdd) {
  cairo_set_fill_rule(cr_, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_clip(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

// Also drops clips made before the latest saveGState(), though restoring brings those back.
void BitmapContext::resetClip() { cairo_reset_clip(cr_); }

// The flush completes pending drawing. The pointer belongs to the surface, so it is valid only
// while the context lives, and later drawing changes what it shows.
const std::uint8_t* BitmapContext::data() const {
  cairo_surface_flush(surface_);
  return cairo_image_surface_get_data(surface_);
}
std::size_t BitmapContext::bytesPerRow() const { return std::size_t(cairo_image_surface_get_stride(surface_)); }

// The pixels are copied, so later drawing does not alter the image. With an opaque info_,
// transparent areas come out as seen over black. Rows keep the surface's stride.
BitmapPtr BitmapContext::makeImage() {
  cairo_surface_flush(surface_);
  const std::uint8_t* p = cairo_image_surface_get_data(surface_);
  std::size_t stride = bytesPerRow();
  std::vector<std::uint8_t> out(stride * height_);
  if (!convertPixels(p, stride, BitmapDisplayAlpha, out.data(), stride, info_, width_, height_)) return nullptr;
  return Bitmap::create(width_, height_, stride, info_, std::move(out));
}

}  // namespace cg
