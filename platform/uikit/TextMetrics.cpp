/*
 * Measures and wraps text without reading glyph widths: each grapheme cluster is classed by kind,
 * and the kind gives its width as a fraction of the font's point size. layout() splits the text at
 * hard breaks, measures each paragraph's clusters and fills lines greedily up to the maximum
 * width. Single-string measuring uses the same classes, so its widths agree with the layout's. The
 * ICU iterators are shared by all callers on a thread, so one walk must end before the next
 * begins.
 */
#include "platform/uikit/TextMetrics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/uikit/AttributedString.h"

namespace ui {

namespace {

std::unique_ptr<icu::BreakIterator> makeIterator(bool lines) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(lines ? icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status)
                                               : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Null tells the callers to fall back: clusters become single code points, and word wrapping
  // finds no break opportunities.
  if (U_FAILURE(status)) return nullptr;
  return it;
}

icu::BreakIterator* characterIterator() {
  // An iterator holds its text and position, so threads can't share one. It is made once per
  // thread, and a failed attempt is not repeated.
  thread_local std::unique_ptr<icu::BreakIterator> it = makeIterator(false);
  return it.get();
}

icu::BreakIterator* lineIterator() {
  thread_local std::unique_ptr<icu::BreakIterator> it = makeIterator(true);
  return it.get();
}

// Grapheme boundaries (UTF-16 offsets, starting with 0 and ending with the length).
std::vector<int32_t> graphemeBounds(const icu::UnicodeString& text) {
  std::vector<int32_t> out{0};
  icu::BreakIterator* it = characterIterator();
  if (!it) {
    // Fallback by code point, which keeps surrogate pairs whole. The i > out.back() test ends the
    // loop when the index can't advance, as with empty text, which leaves just {0}.
    for (int32_t i = text.moveIndex32(0, 1); i <= text.length() && i > out.back(); i = text.moveIndex32(i, 1)) {
      out.push_back(i);
      if (i == text.length()) break;
    }
    return out;
  }
  it->setText(text);
  for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) out.push_back(b);
  return out;
}

// The order of tests matters. The emoji scan covers the whole cluster: U+2764 followed by U+FE0F
// is an emoji only because of its second code point. It also comes before the control test, which
// would otherwise claim a joiner. The later tests use the first code point alone, so a letter with
// combining marks counts once.
TextMetrics::Kind kindOfUnits(const icu::UnicodeString& g) {
  if (g.isEmpty()) return TextMetrics::Kind::Control;
  UChar32 first = g.char32At(0);
  for (int32_t i = 0; i < g.length(); i = g.moveIndex32(i, 1)) {
    UChar32 c = g.char32At(i);
    if (c == 0xFE0F || c == 0x200D || (c >= 0x1F1E6 && c <= 0x1F1FF)) return TextMetrics::Kind::Emoji;
  }
  if (u_hasBinaryProperty(first, UCHAR_EMOJI_PRESENTATION)) return TextMetrics::Kind::Emoji;
  int8_t type = u_charType(first);
  if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR) {
    return TextMetrics::Kind::Control;
  }
  // Only wide and fullwidth characters count as Wide; those of ambiguous width fall through to
  // Narrow.
  int eaw = u_getIntPropertyValue(first, UCHAR_EAST_ASIAN_WIDTH);
  if (eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH) return TextMetrics::Kind::Wide;
  return TextMetrics::Kind::Narrow;
}

double emOf(TextMetrics::Kind k) {
  switch (k) {
    case TextMetrics::Kind::Control: return 0;
    case TextMetrics::Kind::Narrow: return TextMetrics::kNarrowEm;
    case TextMetrics::Kind::Wide: return TextMetrics::kWideEm;
    case TextMetrics::Kind::Emoji: return TextMetrics::kEmojiEm;
  }
  return 0;
}

bool isHardBreak(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

// A tab is a space here although its kind is Control, so it can hang at a line's end but adds no
// width.
bool isSpace(const icu::UnicodeString& g) {
  if (g.isEmpty()) return false;
  return u_isUWhiteSpace(g.char32At(0)) && !isHardBreak(g.charAt(0));
}

struct Cluster {
  int32_t start, end;  // UTF-16 offsets in the paragraph
  double width;
  double height;       // line height of its font
  bool space;
};

}  // namespace

TextMetrics::Kind TextMetrics::kindOf(const std::string& grapheme) {
  return kindOfUnits(icu::UnicodeString::fromUTF8(grapheme));
}

double TextMetrics::advance(const std::string& grapheme, const Font& font) {
  return emOf(kindOf(grapheme)) * font.pointSize();
}

std::vector<std::string> TextMetrics::graphemes(const std::string& text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  std::vector<int32_t> b = graphemeBounds(u);
  std::vector<std::string> out;
  // Neighbouring bounds enclose one cluster, so the loop starts at 1. Empty text has the single
  // bound 0 and gives no graphemes.
  for (std::size_t i = 1; i < b.size(); ++i) {
    std::string s;
    u.tempSubStringBetween(b[i - 1], b[i]).toUTF8String(s);
    out.push_back(std::move(s));
  }
  return out;
}

// Counts trailing spaces, unlike the width of a laid-out line. Line breaks are control characters
// and add nothing.
double TextMetrics::widthOfText(const std::string& text, const Font& font) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  std::vector<int32_t> b = graphemeBounds(u);
  double w = 0;
  for (std::size_t i = 1; i < b.size(); ++i) w += emOf(kindOfUnits(u.tempSubStringBetween(b[i - 1], b[i]))) * font.pointSize();
  return w;
}

TextMetrics::Layout TextMetrics::layout(const std::string& text, const Font& font, double maxWidth, int maxLines,
                                        LineBreakMode mode, double lineSpacing) {
  return layout(AttributedString(text, {{FontAttributeName, font}}), maxWidth, maxLines, mode, lineSpacing, font);
}

TextMetrics::Layout TextMetrics::layout(const AttributedString& text, double maxWidth, int maxLines, LineBreakMode mode,
                                        double lineSpacing, const Font& defaultFont) {
  const std::u16string& all = text.units();
  // A maximum width that is zero, negative, infinite or close to the largest double means no
  // limit.
  bool wrap = maxWidth > 0 && std::isfinite(maxWidth) && mode != LineBreakMode::ByClipping &&
              maxWidth < std::numeric_limits<double>::max() / 4;
  // Single-line modes (clipping, truncation) still wrap in a multi-line box on the platform; only
  // clipping with one line is special, and callers pass maxLines for that.
  if (mode == LineBreakMode::ByClipping) wrap = maxWidth > 0 && std::isfinite(maxWidth) && maxLines != 1;
  bool charWrap = mode == LineBreakMode::ByCharWrapping;

  Layout out;
  std::size_t pos = 0;
  const std::size_t n = all.size();
  // Spaces join the width only once something visible follows them, so "ab  " at 5 per cluster is
  // 10 wide while its text keeps both spaces. The height is that of the tallest cluster, or the
  // paragraph's own when the range is empty.
  auto addLine = [&](const icu::UnicodeString& para, const std::vector<Cluster>& cl, std::size_t from, std::size_t to,
                     double paraHeight) {
    Line line;
    double w = 0, trailing = 0, h = 0;
    for (std::size_t i = from; i < to; ++i) {
      if (cl[i].space) {
        trailing += cl[i].width;
      } else {
        w += trailing + cl[i].width;
        trailing = 0;
      }
      h = std::max(h, cl[i].height);
    }
    if (from < to) para.tempSubStringBetween(cl[from].start, cl[to - 1].end).toUTF8String(line.text);
    line.width = w;
    line.height = from < to ? h : paraHeight;
    out.lines.push_back(std::move(line));
  };

  while (pos < n) {
    std::size_t end = pos;
    while (end < n && !isHardBreak(all[end])) ++end;
    icu::UnicodeString para(all.data() + pos, static_cast<int32_t>(end - pos));
    double paraHeight = lineHeight(text.fontAtIndex(pos < n ? pos : 0, defaultFont));

    std::vector<int32_t> gb = graphemeBounds(para);
    std::vector<Cluster> cl;
    for (std::size_t i = 1; i < gb.size(); ++i) {
      icu::UnicodeString g = para.tempSubStringBetween(gb[i - 1], gb[i]);
      // Cluster offsets count from the paragraph's start while attributes are indexed over the
      // whole text, hence the added pos. A cluster takes the font of its first unit.
      Font f = text.fontAtIndex(pos + static_cast<std::size_t>(gb[i - 1]), defaultFont);
      cl.push_back({gb[i - 1], gb[i], emOf(kindOfUnits(g)) * f.pointSize(), lineHeight(f), isSpace(g)});
    }
    // Break opportunities as cluster indexes.
    std::vector<std::size_t> breaks;
    // Character wrapping may break after every cluster. Without a line iterator the list stays
    // empty, and the paragraph comes out as one line.
    if (charWrap || !wrap) {
      for (std::size_t i = 1; i <= cl.size(); ++i) breaks.push_back(i);
    } else if (icu::BreakIterator* it = lineIterator()) {
      it->setText(para);
      // ICU reports offsets, but the wrapping below counts clusters. A break inside a cluster
      // moves back to that cluster's start, and repeated indexes are dropped.
      std::size_t ci = 0;
      for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next()) {
        while (ci < cl.size() && cl[ci].end <= b) ++ci;
        if (breaks.empty() || breaks.back() != ci) breaks.push_back(ci);
      }
    }
    // An empty paragraph still makes a line: "a\n\nb" gives three, the middle one empty but with
    // full height.
    if (cl.empty()) {
      addLine(para, cl, 0, 0, paraHeight);
    } else if (!wrap) {
      addLine(para, cl, 0, cl.size(), paraHeight);
    } else {
      // Segments run from one break opportunity to the next and are added while they fit. With
      // clusters 5 wide and a limit of 40, "one two three" puts "one two " on the first line, 35
      // wide without its last space. "three" would bring it to 65, so it starts the second line.
      std::size_t lineStart = 0;
      double lineWidth = 0;  // without trailing spaces
      double pendingSpaces = 0;
      std::size_t segStart = 0;
      for (std::size_t b : breaks) {
        // The segment [segStart, b): its visible width and its trailing spaces.
        double segVisible = 0, segTrailing = 0;
        for (std::size_t i = segStart; i < b; ++i) {
          if (cl[i].space) {
            segTrailing += cl[i].width;
          } else {
            segVisible += segTrailing + cl[i].width;
            segTrailing = 0;
          }
        }
        bool lineEmpty = segStart == lineStart;
        if (!lineEmpty && lineWidth + pendingSpaces + segVisible > maxWidth) {
          addLine(para, cl, lineStart, segStart, paraHeight);
          lineStart = segStart;
          lineWidth = 0;
          pendingSpaces = 0;
          lineEmpty = true;
        }
        if (lineEmpty && segVisible > maxWidth) {
          // A word wider than the box is broken between grapheme clusters.
          double w = 0, trailing = 0;
          for (std::size_t i = segStart; i < b; ++i) {
            // The i > lineStart test keeps at least one cluster on each line, so one wider than
            // the limit gets its own line instead of leaving an empty one. Spaces never force a
            // break. At 5 per cluster and a limit of 22, "abcdefgh" splits into "abcd" and "efgh".
            if (!cl[i].space && i > lineStart && w + trailing + cl[i].width > maxWidth) {
              addLine(para, cl, lineStart, i, paraHeight);
              lineStart = i;
              w = 0;
              trailing = 0;
            }
            if (cl[i].space) {
              trailing += cl[i].width;
            } else {
              w += trailing + cl[i].width;
              trailing = 0;
            }
          }
          // The last piece of a broken word stays open, so the next segment can still join its
          // line.
          lineWidth = w;
          pendingSpaces = trailing;
        } else {
          lineWidth += (lineEmpty ? 0 : pendingSpaces) + segVisible;
          pendingSpaces = segTrailing;
        }
        segStart = b;
      }
      // Lines are otherwise added only when something overflows them, so the last one has to be
      // added here.
      if (lineStart < cl.size()) addLine(para, cl, lineStart, cl.size(), paraHeight);
    }
    if (end >= n) break;
    // Step over the hard break (\r\n counts as one).
    pos = end + ((all[end] == u'\r' && end + 1 < n && all[end + 1] == u'\n') ? 2 : 1);
    if (pos >= n) break;  // a break at the very end adds no line
  }

  // The limit is applied after everything is laid out, which is how `truncated` is known. The size
  // below covers only the lines kept.
  if (maxLines > 0 && out.lines.size() > static_cast<std::size_t>(maxLines)) {
    out.lines.resize(static_cast<std::size_t>(maxLines));
    out.truncated = true;
  }
  double w = 0, h = 0;
  for (const auto& l : out.lines) {
    w = std::max(w, l.width);
    h += l.height;
  }
  if (out.lines.size() > 1) h += lineSpacing * static_cast<double>(out.lines.size() - 1);
  out.size = {w, h};
  return out;
}

}  // namespace ui
