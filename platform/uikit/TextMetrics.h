// Deterministic text measurement and line breaking for the headless view layer. Every frame that
// depends on text (labels, buttons, bounding rectangles) is computed from here, so tests state their
// expectations as formulas over these numbers:
//   advance of a grapheme: narrow 0.5 em, wide (East Asian wide or full width) 1.0 em, emoji 1.25 em;
//   line height: 1.2 em;  lines are joined by the paragraph's line spacing.
// Word wrapping follows ICU's line break rules, character wrapping ICU's grapheme clusters.
// It is not a typesetter: no kerning, ligatures, shaping or bidirectional layout.
#pragma once

#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/uikit/Font.h"

namespace ui {

class AttributedString;

enum class LineBreakMode { ByWordWrapping, ByCharWrapping, ByClipping, ByTruncatingHead, ByTruncatingTail, ByTruncatingMiddle };

class TextMetrics {
 public:
  static constexpr double kNarrowEm = 0.5;
  static constexpr double kWideEm = 1.0;
  static constexpr double kEmojiEm = 1.25;
  static constexpr double kLineHeightEm = 1.2;

  enum class Kind { Control, Narrow, Wide, Emoji };
  static Kind kindOf(const std::string& grapheme);
  static double advance(const std::string& grapheme, const Font& font);
  static double lineHeight(const Font& font) { return font.pointSize() * kLineHeightEm; }
  // Width of the text on one line (line breaks ignored, they have no width).
  static double widthOfText(const std::string& text, const Font& font);
  // Grapheme clusters of UTF-8 text.
  static std::vector<std::string> graphemes(const std::string& text);

  struct Line {
    std::string text;      // without the trailing hard break
    double width = 0;      // trailing white space excluded
    double height = 0;     // the tallest font on the line
  };
  struct Layout {
    std::vector<Line> lines;
    cg::Size size;         // widest line, and lines plus the spacing between them
    bool truncated = false;  // lines were dropped by maxLines
  };

  // Lays out text in a box `maxWidth` wide (<= 0 or infinity: no wrapping). maxLines 0 = no limit.
  // Runs without a font use `defaultFont` (the platform's default is 12-point Helvetica).
  static Layout layout(const AttributedString& text, double maxWidth, int maxLines,
                       LineBreakMode mode = LineBreakMode::ByWordWrapping, double lineSpacing = 0,
                       const Font& defaultFont = Font("Helvetica", 12));
  static Layout layout(const std::string& text, const Font& font, double maxWidth, int maxLines,
                       LineBreakMode mode = LineBreakMode::ByWordWrapping, double lineSpacing = 0);
};

}  // namespace ui
