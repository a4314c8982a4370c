// A drawing context over a pixel buffer of its own, with the bottom-left origin and the transform and
// state stack of the platform's bitmap contexts: clear, fill, draw a bitmap in a rectangle (source-over,
// scaled, clipped to the context), and make an immutable bitmap of what was drawn. Drawing runs on cairo
// in premultiplied B, G, R, A; other layouts are produced when the image is made. Not thread-safe: one
// context belongs to one thread at a time.
#pragma once

#include <memory>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace cg {

enum class InterpolationQuality { Default, None, Low, Medium, High };

class BitmapContext {
 public:
  // nullptr for a zero or too large size, or a layout other than the supported 32-bit ones.
  static std::unique_ptr<BitmapContext> create(std::size_t width, std::size_t height, BitmapInfo info);
  ~BitmapContext();
  BitmapContext(const BitmapContext&) = delete;
  BitmapContext& operator=(const BitmapContext&) = delete;

  std::size_t width() const { return width_; }
  std::size_t height() const { return height_; }
  BitmapInfo bitmapInfo() const { return info_; }

  void clearRect(const Rect& rect);
  void clear();  // the whole buffer, whatever the transform
  void fillRect(const Rect& rect, double r, double g, double b, double a);
  // Draws the bitmap upright into the rectangle (scaled to fit it).
  void drawImage(const Rect& rect, const BitmapPtr& image);
  void setInterpolationQuality(InterpolationQuality quality) { quality_ = quality; }

  void translateCTM(double tx, double ty);
  void scaleCTM(double sx, double sy);
  void rotateCTM(double angle);
  void concatCTM(const AffineTransform& t);
  void saveGState();
  void restoreGState();
  void clipToRect(const Rect& rect);

  // Compositing of later fills and draws, in the platform's numbering of blend modes (0 normal,
  // 1..15 the separable and non-separable modes, 16 clear, 17 copy, 18..25 the Porter-Duff
  // operators, 26 plus-darker, 27 plus-lighter). Saved and restored with the graphics state; a mode
  // cairo lacks (plus-darker) or an unknown one draws normally.
  void setBlendMode(int mode);
  void setShouldAntialias(bool antialias);

  // One current path in user space, used up by fill, stroke and clip.
  void beginPath();
  void moveToPoint(double x, double y);
  void addLineToPoint(double x, double y);
  // A circular arc from angle a0 to a1 (radians) around (cx, cy).
  void addArc(double cx, double cy, double radius, double a0, double a1, bool clockwise);
  void addRect(const Rect& rect);
  void closePath();
  void fillPath(const Color& color, bool evenOdd = false);
  // Line joins and caps in the platform's numbering: joins 0 miter, 1 round, 2 bevel; caps 0 butt,
  // 1 round, 2 square.
  void strokePath(const Color& color, double lineWidth, int lineJoin = 0, int lineCap = 0);
  void clipToPath(bool evenOdd = false);
  // Back to no clip (the whole buffer).
  void resetClip();

  // A copy of the pixels in the context's layout.
  BitmapPtr makeImage();
  // The drawing buffer (premultiplied B, G, R, A rows of bytesPerRow()).
  const std::uint8_t* data() const;
  std::size_t bytesPerRow() const;

 private:
  BitmapContext() = default;
  std::size_t width_ = 0, height_ = 0;
  BitmapInfo info_ = 0;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  InterpolationQuality quality_ = InterpolationQuality::Default;
};

}  // namespace cg
