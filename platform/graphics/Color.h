// An RGBA colour in the device RGB space, components 0...1. A value with exact component equality;
// no colour management and no drawing (the drawing contexts read these values).
#pragma once

#include <string>

namespace cg {

struct Color {
  double red = 0, green = 0, blue = 0, alpha = 1;

  static Color rgba(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
  static Color white(double w, double a = 1) { return {w, w, w, a}; }
  // 8-bit channels, as written in the hex helpers.
  static Color rgba8(int r, int g, int b, double a = 1) { return {r / 255.0, g / 255.0, b / 255.0, a}; }

  Color withAlpha(double a) const { return {red, green, blue, a}; }
  friend bool operator==(const Color&, const Color&) = default;
};

// "rgba(r, g, b, a)" with components as given, for failure messages.
std::string toString(const Color& c);

}  // namespace cg
