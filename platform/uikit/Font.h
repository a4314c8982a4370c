// A font as the view layer sees it: a name, a point size and a weight. Fonts feed the text metrics
// service (advances and line height); no glyphs are loaded.
#pragma once

#include <string>

namespace ui {

enum class FontWeight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

// Text styles for preferred fonts, with the sizes of the default content size category.
enum class FontTextStyle { LargeTitle, Title1, Title2, Title3, Headline, Body, Callout, Subheadline, Footnote, Caption1, Caption2 };

class Font {
 public:
  Font() = default;
  Font(std::string name, double pointSize, FontWeight weight = FontWeight::Regular)
      : name_(std::move(name)), pointSize_(pointSize), weight_(weight) {}

  static Font systemFontOfSize(double size) { return Font(".SFUI-Regular", size); }
  static Font systemFontOfSize(double size, FontWeight weight) { return Font(".SFUI", size, weight); }
  static Font boldSystemFontOfSize(double size) { return Font(".SFUI-Bold", size, FontWeight::Bold); }
  // Every name is known: the metrics do not depend on the face.
  static Font fontWithName(const std::string& name, double size) { return Font(name, size); }
  static Font preferredFontForTextStyle(FontTextStyle style);

  const std::string& fontName() const { return name_; }
  double pointSize() const { return pointSize_; }
  FontWeight weight() const { return weight_; }
  Font fontWithSize(double size) const { return Font(name_, size, weight_); }

  // Line height, ascender and descender as the metrics service defines them.
  double lineHeight() const;
  double ascender() const;
  double descender() const;

  friend bool operator==(const Font&, const Font&) = default;

 private:
  std::string name_ = ".SFUI-Regular";
  double pointSize_ = 17;
  FontWeight weight_ = FontWeight::Regular;
};

}  // namespace ui
