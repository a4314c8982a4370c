// A colour of the view layer: an RGBA value (component equality) or a pattern image. Colours are
// stored on views and layers and compared by tests; nothing is drawn with them.
#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Color.h"

namespace ui {

class Image;

class Color : public cg::Color {
 public:
  Color() = default;
  Color(const cg::Color& c) : cg::Color(c) {}  // NOLINT: an RGBA value is a colour

  static Color colorWithRed(double r, double g, double b, double a) { return cg::Color{r, g, b, a}; }
  static Color colorWithWhite(double w, double a) { return cg::Color{w, w, w, a}; }
  static Color colorWithPatternImage(std::shared_ptr<const Image> image);
  static Color clearColor() { return colorWithWhite(0, 0); }
  static Color whiteColor() { return colorWithWhite(1, 1); }
  static Color blackColor() { return colorWithWhite(0, 1); }
  static Color grayColor() { return colorWithWhite(0.5, 1); }
  static Color darkGrayColor() { return colorWithWhite(1.0 / 3, 1); }
  static Color lightGrayColor() { return colorWithWhite(2.0 / 3, 1); }
  static Color redColor() { return colorWithRed(1, 0, 0, 1); }
  static Color greenColor() { return colorWithRed(0, 1, 0, 1); }
  static Color blueColor() { return colorWithRed(0, 0, 1, 1); }
  static Color yellowColor() { return colorWithRed(1, 1, 0, 1); }
  static Color orangeColor() { return colorWithRed(1, 0.5, 0, 1); }
  // The dynamic system colours answer their light-appearance values.
  static Color labelColor() { return blackColor(); }
  static Color systemBackgroundColor() { return whiteColor(); }

  Color colorWithAlphaComponent(double a) const {
    Color c = *this;
    c.alpha = a;
    return c;
  }
  bool getRed(double* r, double* g, double* b, double* a) const;
  const std::shared_ptr<const Image>& patternImage() const { return pattern_; }
  const cg::Color& CGColor() const { return *this; }

  friend bool operator==(const Color& x, const Color& y) {
    return static_cast<const cg::Color&>(x) == static_cast<const cg::Color&>(y) && x.pattern_ == y.pattern_;
  }

 private:
  std::shared_ptr<const Image> pattern_;
};

}  // namespace ui
