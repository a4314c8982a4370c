/*
 * Stores text as UTF-16 units next to a list of spans that carry only a length and an attribute
 * map, so a span's position is the sum of the lengths before it. Range edits clamp the range,
 * split spans at both ends so that no span straddles a boundary, change the spans inside, then
 * merge equal neighbours. Character edits work the same way but also replace the units, which
 * keeps the span lengths adding up to the text length. Reads walk the spans from the front, and
 * measuring hands the whole object to TextMetrics.
 */
#include "platform/uikit/AttributedString.h"

#include <algorithm>
#include <cmath>

#include <unicode/unistr.h>

namespace ui {

std::u16string toUtf16(const std::string& text) {
  // The copy is made while u is alive, because getBuffer points into storage that u owns. Lengths
  // are in UTF-16 units, so a character outside the BMP counts as two.
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), static_cast<std::size_t>(u.length()));
}

std::string toUtf8(const std::u16string& text) {
  icu::UnicodeString u(text.data(), static_cast<int32_t>(text.size()));
  std::string out;
  u.toUTF8String(out);
  return out;
}

AttributedString::AttributedString(const std::string& text, TextAttributes attributes) : text_(toUtf16(text)) {
  // Empty text gets no span, so the attributes passed with it are dropped; a zero-length span
  // would never be found by index.
  if (!text_.empty()) spans_.push_back({text_.size(), std::move(attributes)});
}

std::string AttributedString::string() const { return toUtf8(text_); }

Range AttributedString::clamp(Range r) const {
  // The location is limited first and the length then against what is left, so location + length
  // is never computed on raw input and cannot wrap. With 10 units, {8, 5} becomes {8, 2} and {12,
  // 3} becomes {10, 0}.
  std::size_t loc = std::min(r.location, text_.size());
  std::size_t len = std::min(r.length, text_.size() - loc);
  return {loc, len};
}

// Makes index a span boundary without changing any unit's attributes. Spans of 5 and 5 split at 7
// become 5, 2 and 3. An index already on a boundary, or at the end of the text, changes nothing.
void AttributedString::splitAt(std::size_t index) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    if (index == pos) return;
    if (index < pos + spans_[i].length) {
      // The tail is built before the span is shortened, since its length depends on the old one.
      Span tail{pos + spans_[i].length - index, spans_[i].attributes};
      spans_[i].length = index - pos;
      spans_.insert(spans_.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail);
      return;
    }
    pos += spans_[i].length;
  }
}

// Drops zero-length spans and joins neighbours with equal attributes. Equality compares runs, so
// without this two strings that look the same could differ merely by their edit history.
void AttributedString::merge() {
  std::vector<Span> out;
  for (auto& s : spans_) {
    if (s.length == 0) continue;
    if (!out.empty() && out.back().attributes == s.attributes) {
      out.back().length += s.length;
    } else {
      out.push_back(std::move(s));
    }
  }
  spans_ = std::move(out);
}

TextAttributes AttributedString::attributesAtIndex(std::size_t index, Range* effectiveRange) const {
  std::size_t pos = 0;
  for (const auto& s : spans_) {
    if (index < pos + s.length) {
      if (effectiveRange) *effectiveRange = {pos, s.length};
      return s.attributes;
    }
    pos += s.length;
  }
  // An index at or past the end yields no attributes and an empty range at the end of the text.
  if (effectiveRange) *effectiveRange = {text_.size(), 0};
  return {};
}

// The returned pointer points into the span's own map, so it must not be kept across an edit of
// this string. Null means that the name is absent or the index is past the end.
const AttributeValue* AttributedString::attributeAtIndex(const std::string& name, std::size_t index) const {
  std::size_t pos = 0;
  for (const auto& s : spans_) {
    if (index < pos + s.length) {
      auto it = s.attributes.find(name);
      return it == s.attributes.end() ? nullptr : &it->second;
    }
    pos += s.length;
  }
  return nullptr;
}

// Replaces the whole map in the range. On one span of 10, range {3, 4} splits it into 3, 4 and 3,
// and only the span starting at 3 is changed.
void AttributedString::setAttributes(const TextAttributes& attributes, Range range) {
  range = clamp(range);
  if (range.length == 0) return;
  splitAt(range.location);
  splitAt(range.end());
  std::size_t pos = 0;
  for (auto& s : spans_) {
    if (pos >= range.location && pos < range.end()) s.attributes = attributes;
    pos += s.length;
  }
  merge();
}

void AttributedString::addAttributes(const TextAttributes& attributes, Range range) {
  range = clamp(range);
  if (range.length == 0) return;
  splitAt(range.location);
  splitAt(range.end());
  std::size_t pos = 0;
  for (auto& s : spans_) {
    if (pos >= range.location && pos < range.end()) {
      // Names already present are overwritten, while the span's other attributes stay.
      for (const auto& [k, v] : attributes) s.attributes[k] = v;
    }
    pos += s.length;
  }
  merge();
}

void AttributedString::addAttribute(const std::string& name, const AttributeValue& value, Range range) {
  addAttributes({{name, value}}, range);
}

void AttributedString::removeAttribute(const std::string& name, Range range) {
  range = clamp(range);
  if (range.length == 0) return;
  splitAt(range.location);
  splitAt(range.end());
  std::size_t pos = 0;
  for (auto& s : spans_) {
    if (pos >= range.location && pos < range.end()) s.attributes.erase(name);
    pos += s.length;
  }
  merge();
}

// Rebuilds the span list: the replacement's spans go in where the range starts and the spans
// inside the range are left out. Replacing {2, 2} of a 6-unit span with 3 units gives lengths 2, 3
// and 2, and a text of 7.
void AttributedString::replaceCharactersInRange(Range range, const AttributedString& replacement) {
  range = clamp(range);
  splitAt(range.location);
  splitAt(range.end());
  std::vector<Span> out;
  std::size_t pos = 0;
  bool inserted = false;
  for (auto& s : spans_) {
    if (pos == range.location && !inserted) {
      for (const auto& r : replacement.spans_) out.push_back(r);
      inserted = true;
    }
    if (!(pos >= range.location && pos < range.end())) out.push_back(s);
    pos += s.length;
  }
  // No span starts at the end of the text, so an append, or an insert into empty text, is handled
  // after the loop.
  if (!inserted) {
    for (const auto& r : replacement.spans_) out.push_back(r);
  }
  spans_ = std::move(out);
  text_.replace(range.location, range.length, replacement.text_);
  merge();
}

void AttributedString::replaceCharactersInRange(Range range, const std::string& replacement) {
  range = clamp(range);
  TextAttributes attrs;
  if (!text_.empty()) {
    std::size_t at = range.location < text_.size() ? range.location : text_.size() - 1;
    // Inserting at 3 takes the attributes of unit 2; inserting at 0 has nothing before it and
    // takes those of unit 0.
    if (range.length == 0 && range.location > 0) at = range.location - 1;  // typing continues the run before
    attrs = attributesAtIndex(at);
  }
  replaceCharactersInRange(range, AttributedString(replacement, attrs));
}

void AttributedString::deleteCharactersInRange(Range range) { replaceCharactersInRange(range, AttributedString()); }

void AttributedString::appendAttributedString(const AttributedString& other) {
  replaceCharactersInRange(Range{text_.size(), 0}, other);
}

AttributedString AttributedString::attributedSubstringFromRange(Range range) const {
  range = clamp(range);
  AttributedString out;
  out.text_ = text_.substr(range.location, range.length);
  for (const auto& run : runs()) {
    std::size_t a = std::max(run.range.location, range.location);
    std::size_t b = std::min(run.range.end(), range.end());
    // Keeps just the overlap of each run with the range. Runs 0-5 and 5-10 cut by {3, 4} give
    // spans of 2 and 2, which add up to the substring's length.
    if (a < b) out.spans_.push_back({b - a, run.attributes});
  }
  return out;
}

std::vector<AttributedString::Run> AttributedString::runs() const {
  std::vector<Run> out;
  std::size_t pos = 0;
  for (const auto& s : spans_) {
    out.push_back({{pos, s.length}, s.attributes});
    pos += s.length;
  }
  return out;
}

Font AttributedString::fontAtIndex(std::size_t index, const Font& fallback) const {
  const AttributeValue* v = attributeAtIndex(FontAttributeName, index);
  // A value of another type stored under the font name counts as no font; std::get alone would
  // throw.
  if (v && std::holds_alternative<Font>(*v)) return std::get<Font>(*v);
  return fallback;
}

namespace {
ParagraphStyle styleOf(const TextAttributes& attributes) {
  auto it = attributes.find(ParagraphStyleAttributeName);
  if (it != attributes.end() && std::holds_alternative<ParagraphStyle>(it->second)) {
    return std::get<ParagraphStyle>(it->second);
  }
  return {};
}
}  // namespace

cg::Rect AttributedString::boundingRectWithSize(cg::Size size) const {
  // One paragraph style, that of the first span, governs the whole measurement. Only the width of
  // the box is passed on, so the result may be taller than size.height.
  ParagraphStyle style = spans_.empty() ? ParagraphStyle{} : styleOf(spans_.front().attributes);
  TextMetrics::Layout l = TextMetrics::layout(*this, size.width, 0, style.lineBreakMode, style.lineSpacing);
  return cg::RectMake(0, 0, l.size.width, l.size.height);
}

cg::Rect boundingRectWithSize(const std::string& text, cg::Size size, const TextAttributes& attributes) {
  return AttributedString(text, attributes).boundingRectWithSize(size);
}

}  // namespace ui
