// Text with attributes on ranges (font, colour, paragraph style, strikethrough, link, or any object
// under a name of the caller's), indexed in UTF-16 units as the platform counts them. Used by labels,
// buttons, text views and measurement. Not a text storage for editing large documents.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/uikit/Color.h"
#include "platform/uikit/Font.h"
#include "platform/uikit/TextMetrics.h"

namespace ui {

enum class TextAlignment { Left, Center, Right, Justified, Natural };

struct ParagraphStyle {
  double lineSpacing = 0;
  double paragraphSpacing = 0;
  TextAlignment alignment = TextAlignment::Natural;
  LineBreakMode lineBreakMode = LineBreakMode::ByWordWrapping;
  double firstLineHeadIndent = 0;
  double headIndent = 0;
  double minimumLineHeight = 0;
  double maximumLineHeight = 0;
  friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

// The platform's attribute names.
inline constexpr const char* FontAttributeName = "NSFont";
inline constexpr const char* ForegroundColorAttributeName = "NSColor";
inline constexpr const char* BackgroundColorAttributeName = "NSBackgroundColor";
inline constexpr const char* ParagraphStyleAttributeName = "NSParagraphStyle";
inline constexpr const char* StrikethroughStyleAttributeName = "NSStrikethrough";
inline constexpr const char* UnderlineStyleAttributeName = "NSUnderline";
inline constexpr const char* LinkAttributeName = "NSLink";
inline constexpr const char* KernAttributeName = "NSKern";
inline constexpr const char* BaselineOffsetAttributeName = "NSBaselineOffset";

using AttributeValue = std::variant<Font, Color, ParagraphStyle, double, std::string, std::shared_ptr<ns::Object>>;
using TextAttributes = std::map<std::string, AttributeValue>;

struct Range {
  std::size_t location = 0;
  std::size_t length = 0;
  std::size_t end() const { return location + length; }
  friend bool operator==(const Range&, const Range&) = default;
};

class AttributedString {
 public:
  AttributedString() = default;
  explicit AttributedString(const std::string& text, TextAttributes attributes = {});

  std::string string() const;              // UTF-8
  const std::u16string& units() const { return text_; }
  std::size_t length() const { return text_.size(); }  // UTF-16 units

  // Attributes at a unit index, and the run they belong to.
  TextAttributes attributesAtIndex(std::size_t index, Range* effectiveRange = nullptr) const;
  const AttributeValue* attributeAtIndex(const std::string& name, std::size_t index) const;

  // Range edits; a range past the end is clamped to the text (the platform would raise).
  void setAttributes(const TextAttributes& attributes, Range range);
  void addAttribute(const std::string& name, const AttributeValue& value, Range range);
  void addAttributes(const TextAttributes& attributes, Range range);
  void removeAttribute(const std::string& name, Range range);
  void replaceCharactersInRange(Range range, const AttributedString& replacement);
  void replaceCharactersInRange(Range range, const std::string& replacement);  // takes the attributes at the range start
  void deleteCharactersInRange(Range range);
  void appendAttributedString(const AttributedString& other);
  AttributedString attributedSubstringFromRange(Range range) const;

  struct Run {
    Range range;
    TextAttributes attributes;
    friend bool operator==(const Run&, const Run&) = default;
  };
  std::vector<Run> runs() const;

  // Convenience readers of the common attributes.
  Font fontAtIndex(std::size_t index, const Font& fallback) const;

  // The platform's measuring call: the used rectangle for the text in a box of `size` (origin 0).
  cg::Rect boundingRectWithSize(cg::Size size) const;

  friend bool operator==(const AttributedString& a, const AttributedString& b) {
    return a.text_ == b.text_ && a.runs() == b.runs();
  }

 private:
  struct Span {
    std::size_t length;
    TextAttributes attributes;
  };
  Range clamp(Range r) const;
  void splitAt(std::size_t index);
  void merge();
  std::u16string text_;
  std::vector<Span> spans_;  // lengths sum to text_.size()
};

// The measuring call of plain strings with attributes (font, paragraph style).
cg::Rect boundingRectWithSize(const std::string& text, cg::Size size, const TextAttributes& attributes);

// UTF-8 <-> UTF-16 for the view layer (invalid UTF-8 becomes U+FFFD).
std::u16string toUtf16(const std::string& text);
std::string toUtf8(const std::u16string& text);

}  // namespace ui
