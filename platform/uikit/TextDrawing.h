// Where a text-bearing view's text lands: the lines the text metrics break it into, limited by the
// view's line count and height, each placed in the box by the alignment, with an ellipsis where the
// line-break mode truncates and a note of whatever does not show. The renderer draws exactly these
// lines and layout checks measure them, so what is checked is what the player sees.
// Labels, text fields (text, or the placeholder while empty) and text views; other views have none.
// Not a typesetter: one font and one colour per text (those of its first character).
#pragma once

#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/uikit/Color.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/TextMetrics.h"

namespace ui {

class View;
class Label;
class TextField;
class TextView;

struct TextDrawing {
  struct Line {
    std::string text;  // as drawn, an ellipsis included
    cg::Rect rect;     // its advance box in the view's bounds coordinates (metrics width, line height)
  };
  std::vector<Line> lines;
  Font font;
  Color color;
  bool strikethrough = false;
  bool placeholder = false;   // a text field's placeholder, shown while the field is empty
  cg::Rect box;               // the box the text is laid out in
  // Some of the text does not show: lines past the line count or the height, or a line wider than
  // the box. `truncated` says an ellipsis marks the cut; else the text is simply clipped.
  bool cut = false;
  bool truncated = false;
  // The text scrolls inside its view (a field's text, a text view's), so overflow is no cut.
  bool scrolls = false;

  bool empty() const { return lines.empty(); }
  // The union of the lines' boxes (empty rectangle for no lines).
  cg::Rect textRect() const;

  static TextDrawing of(const View& view);
  static TextDrawing ofLabel(const Label& label);
  static TextDrawing ofField(const TextField& field);
  static TextDrawing ofTextView(const TextView& view);
  // The text a view of these kinds shows (a field's text, else its placeholder); empty otherwise.
  static std::string shownText(const View& view);

  // Truncation of one line to `width` with an ellipsis, as the line-break mode asks (tail for the
  // wrapping and clipping modes).
  static std::string truncate(const std::string& text, const Font& font, double width, LineBreakMode mode);
  // The colour a field's placeholder is drawn in.
  static Color placeholderColor();
};

}  // namespace ui
