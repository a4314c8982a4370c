/*
 * Turns a label, text field or text view into lines of text with positions, a font, a colour and
 * flags. The builder for each kind of view works out a box and a font, passes them to place() with
 * that view's limits, then sets the colour and any flags place() can't know. place() has
 * TextMetrics wrap the whole text without a line limit, so it can see what is left over, and then
 * drops, truncates and aligns lines itself. Nothing is cached here: a drawing reflects the view at
 * the time of the call.
 */
#include "platform/uikit/TextDrawing.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "platform/uikit/AttributedString.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/TextView.h"

namespace ui {

namespace {

constexpr const char* kEllipsis = "\u2026";

// Looks at the first character only, so an attribute that starts later in the text is not found. A
// value of another type than T counts as missing, which lets callers chain value_or() with the
// view's own setting.
template <typename T>
std::optional<T> attributeOf(const AttributedString& s, const char* name) {
  if (s.length() == 0) return std::nullopt;
  const AttributeValue* v = s.attributeAtIndex(name, 0);
  if (v && std::holds_alternative<T>(*v)) return std::get<T>(*v);
  return std::nullopt;
}

// Unlike attributeOf(), this goes through every run: one struck-through run anywhere marks the
// whole drawing. A stored style of 0 means no line.
bool hasStrikethrough(const AttributedString& s) {
  for (const auto& run : s.runs()) {
    auto it = run.attributes.find(StrikethroughStyleAttributeName);
    if (it != run.attributes.end() && std::holds_alternative<double>(it->second) &&
        std::get<double>(it->second) != 0)
      return true;
  }
  return false;
}

double lineSpacingOf(const AttributedString& s) {
  auto style = attributeOf<ParagraphStyle>(s, ParagraphStyleAttributeName);
  return style ? style->lineSpacing : 0;
}

double alignedX(TextAlignment alignment, const cg::Rect& box, double width) {
  switch (alignment) {
    case TextAlignment::Center:
      return box.origin.x + (box.size.width - width) / 2;
    case TextAlignment::Right:
      return box.origin.x + box.size.width - width;
    default:
      return box.origin.x;
  }
}

bool truncating(LineBreakMode mode) {
  return mode == LineBreakMode::ByTruncatingHead || mode == LineBreakMode::ByTruncatingTail ||
         mode == LineBreakMode::ByTruncatingMiddle;
}

// Lines laid out in `box` (width wrapping unless one line), at most `maxLines` (0: as many as
// the height takes when `fitHeight`), centred vertically when `centre`, else from the top.
TextDrawing place(const AttributedString& text, const Font& font, const cg::Rect& box, int maxLines,
                  LineBreakMode mode, TextAlignment alignment, bool centre, bool fitHeight) {
  TextDrawing out;
  out.font = font;
  out.box = box;
  // These early returns leave no lines, but font and box are already set, so a caller can still
  // read them.
  if (text.length() == 0 || box.size.width <= 0) return out;
  const double spacing = lineSpacingOf(text);
  const bool oneLine = maxLines == 1;
  const LineBreakMode wrapMode =
      mode == LineBreakMode::ByCharWrapping ? mode : LineBreakMode::ByWordWrapping;
  // Width 0 turns wrapping off in layout(), so a one-line text comes back unwrapped and its
  // overflow is dealt with below. The 0 for the line count asks for every line; a limit here would
  // hide how much text was dropped.
  TextMetrics::Layout all =
      TextMetrics::layout(text, oneLine ? 0 : box.size.width, 0, wrapMode, spacing, font);
  if (all.lines.empty()) return out;

  // How many lines show: the line count, and what the height takes (at least one line). A line
  // box holds a fifth of an em of leading beyond the glyphs, which may stick out of the box.
  const double leading = TextMetrics::lineHeight(font) - font.pointSize();
  // The height may run over the box by the leading of one line. With 12-point line boxes around
  // 10-point type the leading is 2, so a box 22 high has room for 24 and takes two lines. The tiny
  // extra absorbs rounding.
  const double room = box.size.height + leading + 1e-6;
  std::size_t shown = all.lines.size();
  if (maxLines > 0) shown = std::min(shown, static_cast<std::size_t>(maxLines));
  if (fitHeight) {
    double h = 0;
    std::size_t fit = 0;
    for (std::size_t i = 0; i < shown; ++i) {
      double next = h + (i ? spacing : 0) + all.lines[i].height;
      // The test skips the first line, so one line shows even in a box too low for it. The spacing
      // counts only between lines, as in the height sum further down.
      if (i > 0 && next > room) break;
      h = next;
      fit = i + 1;
    }
    shown = fit;
  }
  const bool linesDropped = shown < all.lines.size();

  std::vector<TextMetrics::Line> lines(all.lines.begin(), all.lines.begin() + static_cast<long>(shown));
  bool cut = linesDropped, truncated = false;
  if (linesDropped && truncating(mode)) {
    // The last line shown carries the rest of the text, cut with an ellipsis.
    std::string rest;
    // Starts at the last line shown, not after it, because that line is rebuilt from its own text
    // plus all that follows. Wrapped lines keep their trailing spaces in text, so words stay apart
    // when joined.
    for (std::size_t i = shown - 1; i < all.lines.size(); ++i) rest += all.lines[i].text;
    // Cuts at the tail even when the mode asks for head or middle, because the lines above already
    // show the start of the text.
    lines.back().text = TextDrawing::truncate(rest, font, box.size.width, LineBreakMode::ByTruncatingTail);
    lines.back().width = TextMetrics::widthOfText(lines.back().text, font);
    truncated = true;
  }
  for (auto& line : lines) {
    // The layout's width leaves out the spaces a wrapped line ends with: they hang past the edge
    // and never push the line over it.
    if (line.width <= box.size.width + 1e-6) continue;
    cut = true;
    if (truncating(mode)) {
      // Here the mode is followed as asked. A line gets this far when it was laid out unwrapped,
      // or when a single grapheme is wider than the box. In the wrapping and clipping modes the
      // text stays whole and only `cut` records the overflow.
      line.text = TextDrawing::truncate(line.text, font, box.size.width, mode);
      line.width = TextMetrics::widthOfText(line.text, font);
      truncated = true;
    }
  }
  double height = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) height += (i ? spacing : 0) + lines[i].height;
  if (height > room) cut = true;
  // Text taller than the box sticks out evenly when centred: 30 points of lines in a box 20 high
  // start 5 above its top.
  double y = centre ? box.origin.y + (box.size.height - height) / 2 : box.origin.y;
  for (const auto& line : lines) {
    // With the width held to the box, an overlong line gets the box's left edge under every
    // alignment, instead of a negative offset for Center or Right.
    const double width = std::min(line.width, box.size.width);
    out.lines.push_back({line.text, {{alignedX(alignment, box, width), y}, {width, line.height}}});
    y += line.height + spacing;
  }
  out.cut = cut;
  out.truncated = cut && truncated;
  return out;
}

}  // namespace

// The union is seeded with the first line's box, not an empty rectangle, so the origin plays no
// part in the result.
cg::Rect TextDrawing::textRect() const {
  if (lines.empty()) return cg::RectZero;
  cg::Rect r = lines.front().rect;
  for (const auto& l : lines) r = cg::RectUnion(r, l.rect);
  return r;
}

// Keeps whole graphemes, so an emoji or accented letter is never split. Say each grapheme and the
// ellipsis are 5 wide and the width is 22: 17 is left for text, which takes three graphemes.
// "abcdefgh" then becomes "abc…" at the tail, "…fgh" at the head and "ab…h" in the middle. If the
// ellipsis leaves no room, it is returned alone, even where it is too wide itself.
std::string TextDrawing::truncate(const std::string& text, const Font& font, double width,
                                  LineBreakMode mode) {
  if (TextMetrics::widthOfText(text, font) <= width + 1e-6) return text;
  const auto g = TextMetrics::graphemes(text);
  const double room = width - TextMetrics::widthOfText(kEllipsis, font);
  if (room <= 0) return kEllipsis;
  std::size_t head = 0, tail = 0;  // graphemes kept at each end
  double used = 0;
  // Not a pure test: on success it books the width in `used`. Call it once for each piece, and
  // count the piece as kept when it answers true.
  auto fits = [&](const std::string& piece) {
    double w = TextMetrics::advance(piece, font);
    if (used + w > room + 1e-6) return false;
    used += w;
    return true;
  };
  if (mode == LineBreakMode::ByTruncatingHead) {
    while (tail < g.size() && fits(g[g.size() - 1 - tail])) ++tail;
  } else if (mode == LineBreakMode::ByTruncatingMiddle) {
    // Takes graphemes from front and back in turn, front first, and stops at the first that
    // doesn't fit, even if one from the other end would.
    for (bool front = true; head + tail < g.size(); front = !front) {
      if (!fits(front ? g[head] : g[g.size() - 1 - tail])) break;
      (front ? head : tail)++;
    }
  } else {
    while (head < g.size() && fits(g[head])) ++head;
  }
  std::string out;
  for (std::size_t i = 0; i < head; ++i) out += g[i];
  // No space before the ellipsis at a word break.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  out += kEllipsis;
  for (std::size_t i = g.size() - tail; i < g.size(); ++i) out += g[i];
  return out;
}

Color TextDrawing::placeholderColor() { return Color::colorWithRed(110 / 255.0, 110 / 255.0, 115 / 255.0, 1); }

TextDrawing TextDrawing::ofLabel(const Label& label) {
  const AttributedString text = label.attributedText();
  Font font = attributeOf<Font>(text, FontAttributeName).value_or(label.font());
  const cg::Rect box = label.bounds();
  if (label.adjustsFontSizeToFitWidth() && label.numberOfLines() == 1 && label.minimumScaleFactor() > 0) {
    // The font shrinks (down to the minimum factor) until the line fits.
    const double natural = TextMetrics::widthOfText(text.string(), font);
    // The factor is the larger of the minimum and box width over natural width. At 20 points, 200
    // wide in a box of 150, the font becomes 15. In a box of 80 with a minimum of 0.5 it stops at
    // 10, and place() handles the overflow that remains.
    if (natural > box.size.width && natural > 0)
      font = font.fontWithSize(font.pointSize() *
                               std::max(label.minimumScaleFactor(), box.size.width / natural));
  }
  AttributedString sized = text;
  // layout() takes fonts from the attributes, so the shrunk font must be written over the whole
  // string or it would have no effect on the line widths.
  if (sized.length() > 0) sized.addAttribute(FontAttributeName, font, Range{0, sized.length()});
  TextDrawing out = place(sized, font, box, label.numberOfLines(), label.lineBreakMode(),
                          label.textAlignment(), true, true);
  // A highlighted label's colour wins over the text's own colour attribute, which in turn wins
  // over the label's text colour.
  out.color = label.isHighlighted() && label.highlightedTextColor()
                  ? *label.highlightedTextColor()
                  : attributeOf<Color>(text, ForegroundColorAttributeName).value_or(label.textColor());
  out.strikethrough = hasStrikethrough(text);
  return out;
}

TextDrawing TextDrawing::ofField(const TextField& field) {
  const cg::Rect bounds = field.bounds();
  // The text sits 4 points in from each side, as a field without a border style shows it.
  cg::Rect box{{bounds.origin.x + 4, bounds.origin.y}, {bounds.size.width - 8, bounds.size.height}};
  // Any mode but Never reserves the side view's width, whether or not the field is being edited.
  if (field.leftView && field.leftViewMode != TextFieldViewMode::Never)
    box = cg::RectMake(box.origin.x + field.leftView->frame().size.width, box.origin.y,
                       box.size.width - field.leftView->frame().size.width, box.size.height);
  if (field.rightView && field.rightViewMode != TextFieldViewMode::Never)
    box.size.width -= field.rightView->frame().size.width;
  const bool placeholder = field.text().empty();
  std::string shown = field.text();
  if (field.isSecureTextEntry() && !placeholder) {
    shown.clear();
    // One bullet for each UTF-16 unit, so a character of two units shows as two bullets.
    for (std::size_t i = 0; i < field.textLength(); ++i) shown += "\u2022";
  }
  if (placeholder) shown = field.placeholder();
  Color color = field.textColor() ? *field.textColor() : Color::blackColor();
  if (placeholder) {
    color = placeholderColor();
    // Only the colour comes from the attributed placeholder. Its string already reached
    // placeholder() through the setter, and the font is the field's.
    if (auto p = field.attributedPlaceholder())
      color = attributeOf<Color>(*p, ForegroundColorAttributeName).value_or(color);
  }
  TextDrawing out = place(AttributedString(shown, {{FontAttributeName, field.font()}}), field.font(), box, 1,
                          LineBreakMode::ByClipping, field.textAlignment(), true, false);
  out.color = color;
  out.placeholder = placeholder && !shown.empty();
  // Typed text scrolls sideways in the field; the placeholder must fit.
  out.scrolls = !placeholder;
  return out;
}

TextDrawing TextDrawing::ofTextView(const TextView& view) {
  const cg::Rect bounds = view.bounds();
  const cg::EdgeInsets inset = view.textContainerInset;
  const double pad = view.lineFragmentPadding;
  cg::Rect box{{inset.left + pad, inset.top},
               {bounds.size.width - inset.left - inset.right - 2 * pad,
                std::max(0.0, view.contentSize().height > 0 ? view.contentSize().height : bounds.size.height) -
                    inset.top - inset.bottom}};
  AttributedString text = view.attributedText();
  Font font = attributeOf<Font>(text, FontAttributeName).value_or(view.font());
  if (text.length() > 0 && !attributeOf<Font>(text, FontAttributeName))
    text.addAttribute(FontAttributeName, font, Range{0, text.length()});
  TextDrawing out = place(text, font, box, 0, LineBreakMode::ByWordWrapping, view.textAlignment, false, false);
  out.color = attributeOf<Color>(text, ForegroundColorAttributeName)
                  .value_or(view.textColor.value_or(Color::blackColor()));
  out.scrolls = true;
  // place() may have set this for lines wider or taller than the box. It must be reset after that
  // call, since the text can be scrolled into view.
  out.cut = false;
  return out;
}

// Subclasses match too, and a view of none of the three kinds gives a default drawing without
// lines.
TextDrawing TextDrawing::of(const View& view) {
  if (auto l = dynamic_cast<const Label*>(&view)) return ofLabel(*l);
  if (auto f = dynamic_cast<const TextField*>(&view)) return ofField(*f);
  if (auto t = dynamic_cast<const TextView*>(&view)) return ofTextView(*t);
  return {};
}

// Returns the source string, not the drawn lines, so a label cut with an ellipsis still gives its
// full text.
std::string TextDrawing::shownText(const View& view) {
  if (auto l = dynamic_cast<const Label*>(&view)) return l->text();
  if (auto f = dynamic_cast<const TextField*>(&view)) return f->text().empty() ? f->placeholder() : f->text();
  if (auto t = dynamic_cast<const TextView*>(&view)) return t->text();
  return "";
}

}  // namespace ui
