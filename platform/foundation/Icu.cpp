/*
 * Carries UTF-8 strings into ICU, which works on UTF-16, and brings the results back as UTF-8 text
 * or as byte offsets into the caller's string. A regular expression is compiled once, and each
 * call then makes its own matcher over a converted copy of the subject, with a table that maps
 * UTF-16 indexes back to bytes. ICU failures never surface as exceptions here: they turn into no
 * match, unchanged text, nullopt or coarser boundaries. The pattern cache, the transliterator
 * cache and the break iterator prototype are shared by the whole process, each behind its own
 * mutex.
 */
#include "platform/foundation/Icu.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <map>
#include <mutex>

#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/Utf16.h"

namespace ns::icu {
namespace {

// About a second of matching: far beyond any honest pattern over the system's texts.
constexpr int32_t kRegexTimeLimit = 1000;
// Applies to the pattern cache and to the transliterator cache separately. A full cache is emptied
// whole, which needs no record of what was used last.
constexpr std::size_t kCacheLimit = 128;

::icu::UnicodeString toUnicode(std::string_view text) {
  // The UnicodeString copies the units, so this local buffer may go away on return.
  std::u16string units = utf16::toUtf16(text);
  return ::icu::UnicodeString(units.data(), static_cast<int32_t>(units.size()));
}

// The buffer is not guaranteed to end in a NUL, so the length is passed along with it.
std::string fromUnicode(const ::icu::UnicodeString& text) {
  return utf16::fromUtf16(std::u16string_view(text.getBuffer(), text.length()));
}

// Byte offset of every UTF-16 index of the subject (one past the end included), decoding
// exactly as utf16::toUtf16 does so that invalid bytes keep their place.
std::vector<std::size_t> byteOffsets(std::string_view text) {
  // For "aé😀" (1, 2 and 4 bytes) the table is 0, 1, 3, 3, 7: four UTF-16 units and the end.
  std::vector<std::size_t> offsets;
  offsets.reserve(text.size() + 1);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    // decodeAt moves `i` past the character, which is why its start was saved first.
    char32_t c = utf16::decodeAt(text, i);
    offsets.push_back(start);
    if (c >= 0x10000) offsets.push_back(start);  // the low half maps to the same character
  }
  offsets.push_back(text.size());
  return offsets;
}

// Must outlive any matcher made over `unicode`, because an ICU matcher refers to its input and
// does not copy it.
struct Subject {
  explicit Subject(std::string_view text) : unicode(toUnicode(text)), offsets(byteOffsets(text)) {}
  ::icu::UnicodeString unicode;
  std::vector<std::size_t> offsets;
};

// Needs a matcher whose last find succeeded, and the same Subject that it was made from.
RegexMatch matchFrom(const ::icu::RegexMatcher& matcher, const Subject& subject) {
  RegexMatch match;
  UErrorCode status = U_ZERO_ERROR;
  int32_t count = matcher.groupCount();
  for (int32_t g = 0; g <= count; ++g) {
    int32_t start = matcher.start(g, status);
    int32_t end = matcher.end(g, status);
    // A group that took no part starts at -1. It still gets an empty slot so that later groups
    // keep their numbers, and the status is cleared because ICU calls do nothing while it holds a
    // failure.
    if (U_FAILURE(status) || start < 0) {
      match.groups.emplace_back();
      status = U_ZERO_ERROR;
      continue;
    }
    RegexMatch::Range range;
    range.location16 = static_cast<std::size_t>(start);
    range.length16 = static_cast<std::size_t>(end - start);
    // In "é1" a match of "1" has UTF-16 range 1 to 2. The table 0, 2, 3 turns that into byte
    // offset 2 and length 3 - 2 = 1. A match that ends with the text uses the table's last entry.
    range.offset = subject.offsets[range.location16];
    range.length = subject.offsets[static_cast<std::size_t>(end)] - range.offset;
    match.groups.push_back(range);
  }
  return match;
}

}  // namespace

// Holds only the compiled pattern, which does not change after create(). All matching state lives
// in the matcher made for each call, and this is what lets threads share one Regex.
struct Regex::Impl {
  std::unique_ptr<::icu::RegexPattern> pattern;

  std::unique_ptr<::icu::RegexMatcher> matcher(const ::icu::UnicodeString& input) const {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<::icu::RegexMatcher> m(pattern->matcher(input, status));
    if (U_FAILURE(status)) return nullptr;
    // The limit belongs to the matcher, not the pattern, so it is set on each one. Running out of
    // time shows up as a failed status, so callers check the status as well as the result.
    m->setTimeLimit(kRegexTimeLimit, status);
    return m;
  }
};

Regex::Regex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because deleting the Impl needs its complete type, which the header only declares.
Regex::~Regex() = default;

std::shared_ptr<const Regex> Regex::create(std::string_view pattern, RegexOptions options,
                                           std::string* error) {
  uint32_t flags = 0;
  if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
  if (options.multiline) flags |= UREGEX_MULTILINE;
  if (options.dotAll) flags |= UREGEX_DOTALL;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<::icu::RegexPattern> compiled(
      ::icu::RegexPattern::compile(toUnicode(pattern), flags, parseError, status));
  if (U_FAILURE(status)) {
    if (error) {
      *error = std::string(u_errorName(status)) + " at offset " + std::to_string(parseError.offset);
    }
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->pattern = std::move(compiled);
  // The constructor is private, so make_shared could not reach it.
  return std::shared_ptr<const Regex>(new Regex(std::move(impl)));
}

bool Regex::matches(std::string_view text) const {
  ::icu::UnicodeString input = toUnicode(text);
  auto m = impl_->matcher(input);
  if (!m) return false;
  UErrorCode status = U_ZERO_ERROR;
  bool result = m->matches(status);
  return U_SUCCESS(status) && result;
}

std::optional<RegexMatch> Regex::firstMatch(std::string_view text, std::size_t from) const {
  // An offset equal to the size is allowed, since an empty match such as "$" can still be found
  // there.
  if (from > text.size()) return std::nullopt;
  Subject subject(text);
  auto m = impl_->matcher(subject.unicode);
  if (!m) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // ICU wants a UTF-16 index: byte offset 2 in "é1" becomes 1. The search begins there but the
  // input is still the whole text, so "^" does not match merely because the search starts at that
  // point.
  auto start = static_cast<int64_t>(utf16::indexOfOffset(text, from));
  if (!m->find(start, status) || U_FAILURE(status)) return std::nullopt;
  return matchFrom(*m, subject);
}

// ICU steps past an empty match by itself, so the loop ends for patterns such as "x*" too. If time
// runs out midway, the matches found so far are returned.
std::vector<RegexMatch> Regex::allMatches(std::string_view text) const {
  std::vector<RegexMatch> matches;
  Subject subject(text);
  auto m = impl_->matcher(subject.unicode);
  if (!m) return matches;
  UErrorCode status = U_ZERO_ERROR;
  while (m->find(status) && U_SUCCESS(status)) matches.push_back(matchFrom(*m, subject));
  return matches;
}

std::string Regex::replaceAll(std::string_view text, std::string_view replacementTemplate) const {
  ::icu::UnicodeString input = toUnicode(text);
  auto m = impl_->matcher(input);
  if (!m) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  ::icu::UnicodeString result = m->replaceAll(toUnicode(replacementTemplate), status);
  if (U_FAILURE(status)) return std::string(text);  // a bad template or a timeout changes nothing
  return fromUnicode(result);
}

// `subject` must be the text that was matched, as only offsets are stored. The offset check keeps
// substr from throwing on a shorter string.
std::string RegexMatch::group(std::string_view subject, std::size_t index) const {
  if (index >= groups.size() || !groups[index]) return {};
  const Range& r = *groups[index];
  if (r.offset > subject.size()) return {};
  return std::string(subject.substr(r.offset, r.length));
}

// The lock covers lookup and compilation but not the matching, so a slow match does not hold up
// other callers. The copied shared_ptr keeps the pattern alive if another thread empties the cache
// meanwhile.
bool matches(std::string_view text, std::string_view pattern) {
  static std::mutex mutex;
  static auto& cache =
      processWide<std::map<std::string, std::shared_ptr<const Regex>, std::less<>>>();
  std::shared_ptr<const Regex> regex;
  {
    std::lock_guard lock(mutex);
    auto found = cache.find(pattern);
    if (found != cache.end()) {
      regex = found->second;
    } else {
      regex = Regex::create(pattern);
      // With 128 entries present, a new pattern clears them all and becomes the only one.
      if (cache.size() >= kCacheLimit) cache.clear();
      cache.emplace(std::string(pattern), regex);  // a null entry remembers a bad pattern
    }
  }
  return regex && regex->matches(text);
}

std::optional<std::string> transliterate(std::string_view text, std::string_view id) {
  // Building a compound transliterator parses rules (milliseconds), so keep one per ID; use is
  // serialised because an instance is not meant to be shared between threads.
  static std::mutex mutex;
  static auto& cache =
      processWide<std::map<std::string, std::unique_ptr<::icu::Transliterator>, std::less<>>>();
  std::lock_guard lock(mutex);
  auto found = cache.find(id);
  if (found == cache.end()) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<::icu::Transliterator> created(
        ::icu::Transliterator::createInstance(toUnicode(id), UTRANS_FORWARD, status));
    // A failed ID is not remembered, unlike a bad pattern above, so each call with it tries again.
    if (U_FAILURE(status) || !created) return std::nullopt;
    // Clearing has to come before the insertion, or `found` would point at a destroyed entry.
    if (cache.size() >= kCacheLimit) cache.clear();
    found = cache.emplace(std::string(id), std::move(created)).first;
  }
  ::icu::UnicodeString value = toUnicode(text);
  found->second->transliterate(value);
  return fromUnicode(value);
}

std::string uppercase(std::string_view text, std::string_view locale) {
  ::icu::UnicodeString value = toUnicode(text);
  // The root locale keeps the result independent of the process's default locale. "i" gives "I"
  // there but "İ" with "tr".
  value.toUpper(locale.empty() ? ::icu::Locale::getRoot()
                               : ::icu::Locale(std::string(locale).c_str()));
  return fromUnicode(value);
}

std::string lowercase(std::string_view text, std::string_view locale) {
  ::icu::UnicodeString value = toUnicode(text);
  // The locale matters here as well: "I" becomes "i" in the root locale and a dotless "ı" with
  // "tr".
  value.toLower(locale.empty() ? ::icu::Locale::getRoot()
                               : ::icu::Locale(std::string(locale).c_str()));
  return fromUnicode(value);
}

namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Null when the charset cannot be opened or a callback cannot be set. The converter closes itself
// on every path.
Converter strictConverter(std::string_view charset) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(std::string(charset).c_str(), &status));
  if (U_FAILURE(status) || !converter) return nullptr;
  // By default ICU puts a substitute in place of what it cannot convert. The stop callbacks make
  // that an error, in both directions.
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &status);
  if (U_FAILURE(status)) return nullptr;
  return converter;
}

}  // namespace

std::optional<std::string> decodeText(std::string_view bytes, std::string_view charset) {
  if (charset.empty()) return std::nullopt;
  Converter converter = strictConverter(charset);
  if (!converter) return std::nullopt;
  // Two units per byte and two spare, so 3 bytes get room for 8 units. Output that did not fit
  // would fail the call, not be cut short.
  std::u16string units(bytes.size() * 2 + 2, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()),
                                 bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  units.resize(static_cast<std::size_t>(length));
  // A converter that yields lone surrogates (broken UTF-16 input) has no UTF-8 form either.
  std::string text = utf16::fromUtf16(units);
  if (utf16::toUtf16(text) != units) return std::nullopt;
  return text;
}

std::optional<std::string> encodeText(std::string_view utf8, std::string_view charset) {
  // Bad UTF-8 is refused before the conversion below, which accepts invalid bytes and would hide
  // them.
  if (charset.empty() || !utf16::isValidUtf8(utf8)) return std::nullopt;
  Converter converter = strictConverter(charset);
  if (!converter) return std::nullopt;
  std::u16string units = utf16::toUtf16(utf8);
  // Four bytes per unit, with eight more for a byte order mark or shift sequences. The string is
  // cut to the real length afterwards.
  std::string bytes(units.size() * 4 + 8, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length =
      ucnv_fromUChars(converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                      units.data(), static_cast<int32_t>(units.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(length));
  return bytes;
}

std::vector<std::size_t> graphemeBoundaries(std::string_view text) {
  // One prototype, cloned per call: creating a break iterator loads rules, cloning is cheap.
  static std::mutex mutex;
  static auto& prototype = processWide<std::unique_ptr<::icu::BreakIterator>>();
  std::unique_ptr<::icu::BreakIterator> iterator;
  {
    std::lock_guard lock(mutex);
    if (!prototype) {
      UErrorCode status = U_ZERO_ERROR;
      prototype.reset(
          ::icu::BreakIterator::createCharacterInstance(::icu::Locale::getRoot(), status));
      if (U_FAILURE(status)) prototype.reset();
    }
    // Iterating changes the iterator, so each call works on its own clone and needs the lock only
    // while cloning.
    if (prototype) iterator.reset(prototype->clone());
  }
  // Zero is always present, and graphemeCount relies on that when it subtracts one.
  std::vector<std::size_t> boundaries{0};
  if (text.empty()) return boundaries;
  if (!iterator || !utf16::isValidUtf8(text)) {
    // Without an iterator, or with bad bytes (whose offsets a repaired copy would not keep),
    // fall back to one cluster per code point.
    for (std::size_t i = 0; i < text.size();) {
      utf16::decodeAt(text, i);
      boundaries.push_back(i);
    }
    return boundaries;
  }
  UErrorCode status = U_ZERO_ERROR;
  // The UText reads the UTF-8 bytes in place. For "e", a combining acute (2 bytes) and "x" the
  // boundaries are 0, 3 and 4.
  UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) return {0, text.size()};
  iterator->setText(ut, status);
  for (int32_t b = iterator->next(); b != ::icu::BreakIterator::DONE; b = iterator->next()) {
    boundaries.push_back(static_cast<std::size_t>(b));  // native indices of UTF-8 text are bytes
  }
  // The iterator still refers to the text, so it goes before the UText is closed.
  iterator.reset();
  utext_close(ut);
  return boundaries;
}

std::size_t graphemeCount(std::string_view text) { return graphemeBoundaries(text).size() - 1; }

}  // namespace ns::icu
