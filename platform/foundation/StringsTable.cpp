/*
 * Turns the bytes of a strings table into a map from key to text, in two stages. The bytes are
 * first made into checked UTF-8, with the byte-order mark choosing the decoder, and a parser then
 * walks that text once from front to back and fills the map. Helpers report failure by returning
 * false and leaving a reason in a string, to which the parser adds a line number. A failure at
 * either stage discards the whole table, so callers do not see a partly filled one.
 */
#include "platform/foundation/StringsTable.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/foundation/Log.h"

namespace ns {
namespace {

// Does no checking of its own: callers must pass a code point up to 0x10FFFF that is no surrogate.
// For example 0x1F600 takes the last branch and becomes F0 9F 98 80.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Expects at least the two bytes of the mark, which decodeText has already matched; with fewer,
// the unsigned subtraction below would wrap around.
bool decodeUtf16(const Data& bytes, bool bigEndian, std::string& out, std::string& error) {
  if ((bytes.size() - 2) % 2 != 0) {
    error = "odd number of bytes in UTF-16 text";
    return false;
  }
  auto unit = [&](std::size_t i) -> char32_t {
    return bigEndian ? (char32_t(bytes[i]) << 8 | bytes[i + 1])
                     : (char32_t(bytes[i + 1]) << 8 | bytes[i]);
  };
  // Starts after the mark, so a file holding nothing else decodes to empty text.
  for (std::size_t i = 2; i < bytes.size(); i += 2) {
    char32_t u = unit(i);
    if (isHighSurrogate(u)) {
      // The bound is tested before the next unit is read, so a high surrogate at the very end is
      // reported rather than read past.
      if (i + 2 >= bytes.size() || !isLowSurrogate(unit(i + 2))) {
        error = "unpaired surrogate in UTF-16 text";
        return false;
      }
      char32_t low = unit(i + 2);
      i += 2;
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    } else if (isLowSurrogate(u)) {
      error = "unpaired surrogate in UTF-16 text";
      return false;
    }
    appendUtf8(out, u);
  }
  return true;
}

// Reads the lead byte for the number of continuation bytes and the first payload bits, then adds
// six bits from each continuation byte. Later code may rely on the text being well formed once
// this has passed.
bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    char32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The last byte of the sequence is at i + n, so that index must lie inside the text.
    if (i + n >= s.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point for each count of continuation bytes. It refuses overlong forms: C0 80
    // decodes to 0 with n = 1, below the minimum of 0x80.
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

// Turns the file's bytes into UTF-8 text, by its byte-order mark.
bool decodeText(const Data& bytes, std::string& out, std::string& error) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
    return decodeUtf16(bytes, false, out, error);
  if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
    return decodeUtf16(bytes, true, out, error);
  // The UTF-8 mark has to go: it is valid UTF-8, but the parser knows it neither as white space
  // nor as a bare character and would stop on it.
  std::size_t skip =
      bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  out.assign(bytes.begin() + static_cast<std::ptrdiff_t>(skip), bytes.end());
  if (!validUtf8(out)) {
    error = "text is neither UTF-8 nor UTF-16 with a byte-order mark";
    return false;
  }
  return true;
}

// Recursive descent over one view of the text, with pos_ as the shared cursor. The reading methods
// move pos_ past what they accept; on failure they set problem_ and return false, and run() hands
// that to fail().
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  bool run(std::unordered_map<std::string, std::string>& entries, std::string& error) {
    while (true) {
      if (!skipSpace()) return fail(error);
      // The end of the text is accepted just here, between entries, so an empty or comment-only
      // table is valid and a half-written entry is not.
      if (atEnd()) return true;
      std::string key, value;
      if (!readString(key)) return fail(error);
      if (!skipSpace()) return fail(error);
      // At the end of the text peek() gives a null character, which is neither '=' nor ';', so a
      // table cut off after a key fails below with "expected ';'".
      if (peek() == '=') {
        ++pos_;
        if (!skipSpace()) return fail(error);
        if (!readString(value)) return fail(error);
        if (!skipSpace()) return fail(error);
      } else {
        value = key;  // "key"; alone stands for "key" = "key";
      }
      if (peek() != ';') {
        problem_ = "expected ';'";
        return fail(error);
      }
      ++pos_;
      // A repeated key overwrites the earlier value, so the last entry in the table wins.
      entries[std::move(key)] = std::move(value);
    }
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }

  // Counts the line breaks before pos_, so the reported line is where the cursor stopped: the
  // opening of an unterminated comment, but the end of the text for an unterminated string.
  bool fail(std::string& error) const {
    std::size_t line = 1;
    for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) line += text_[i] == '\n';
    error = problem_ + " at line " + std::to_string(line);
    return false;
  }

  // Skips white space and comments; false for an unterminated comment.
  bool skipSpace() {
    while (!atEnd()) {
      char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (text_.substr(pos_, 2) == "//") {
        while (!atEnd() && text_[pos_] != '\n') ++pos_;
      } else if (text_.substr(pos_, 2) == "/*") {
        std::size_t end = text_.find("*/", pos_ + 2);
        if (end == std::string_view::npos) {
          problem_ = "unterminated comment";
          return false;
        }
        pos_ = end + 2;
      } else {
        break;
      }
    }
    return true;
  }

  static bool isBareChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
  }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads a quoted or bare string into out, which must come in empty because the quoted branch
  // appends. The caller skips white space first.
  bool readString(std::string& out) {
    if (atEnd()) {
      problem_ = "unexpected end of table";
      return false;
    }
    if (peek() != '"') {
      std::size_t start = pos_;
      while (!atEnd() && isBareChar(text_[pos_])) ++pos_;
      // No progress means the character cannot start a string; without this test an empty key
      // would be accepted.
      if (pos_ == start) {
        problem_ = std::string("unexpected character '") + text_[pos_] + "'";
        return false;
      }
      out.assign(text_.substr(start, pos_ - start));
      return true;
    }
    ++pos_;
    char32_t pendingHigh = 0;  // a \U high surrogate waiting for its low half
    // A high surrogate not followed directly by a low one becomes U+FFFD. This must run before
    // anything else is appended, or the replacement would land after the text that follows it.
    auto flushHigh = [&] {
      if (pendingHigh) appendUtf8(out, 0xFFFD);
      pendingHigh = 0;
    };
    while (true) {
      if (atEnd()) {
        problem_ = "unterminated string";
        return false;
      }
      char c = text_[pos_++];
      if (c == '"') break;
      if (c != '\\') {
        flushHigh();
        // Multi-byte characters pass through byte by byte; their bytes are all 0x80 or above, so
        // none can look like a quote or a backslash.
        out += c;
        continue;
      }
      if (atEnd()) {
        problem_ = "unterminated string";
        return false;
      }
      char e = text_[pos_++];
      if (e == 'U' || e == 'u') {
        char32_t unit = 0;
        int digits = 0;
        // Takes one to four digits and stops early at anything else: "\Ue9t" gives U+00E9 and then
        // "t", while "\Ue9a" reads all three as 0xE9A.
        while (digits < 4 && !atEnd() && hexValue(text_[pos_]) >= 0) {
          unit = unit * 16 + static_cast<char32_t>(hexValue(text_[pos_++]));
          ++digits;
        }
        if (digits == 0) {
          problem_ = "\\U without hexadecimal digits";
          return false;
        }
        if (isHighSurrogate(unit)) {
          flushHigh();
          pendingHigh = unit;
        } else if (isLowSurrogate(unit)) {
          if (pendingHigh) {
            appendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
            pendingHigh = 0;
          } else {
            appendUtf8(out, 0xFFFD);
          }
        } else {
          flushHigh();
          appendUtf8(out, unit);
        }
        continue;
      }
      flushHigh();
      if (e >= '0' && e <= '7') {
        // Up to three octal digits in all, taken as a code point and not as a raw byte: "\351" is
        // 233, U+00E9, and is written as two bytes.
        int value = e - '0';
        for (int k = 0; k < 2 && !atEnd() && text_[pos_] >= '0' && text_[pos_] <= '7'; ++k)
          value = value * 8 + (text_[pos_++] - '0');
        appendUtf8(out, static_cast<char32_t>(value));
        continue;
      }
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'a':
          out += '\a';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'v':
          out += '\v';
          break;
        default:
          out += e;
          break;  // \" \\ \' and any other character stand for themselves
      }
    }
    // Covers a string that ends right after a high surrogate.
    flushHigh();
    return true;
  }

  // A view, not a copy: the text must outlive the parser, as the local in parse() does.
  std::string_view text_;
  std::size_t pos_ = 0;
  std::string problem_;
};

}  // namespace

// The caller's error string is written on failure and left alone on success.
std::optional<StringsTable> StringsTable::parse(const Data& bytes, std::string* error) {
  std::string text, problem;
  StringsTable table;
  if (!decodeText(bytes, text, problem) || !Parser(text).run(table.entries_, problem)) {
    if (error) *error = problem;
    return std::nullopt;
  }
  return table;
}

std::shared_ptr<const StringsTable> StringsTable::load(const std::filesystem::path& path) {
  // With an error code the check does not throw; a path that is missing or is a directory ends
  // here quietly.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  std::ifstream in(path, std::ios::binary);
  Data bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    log("Strings table " + path.string() + " could not be read");
    return nullptr;
  }
  std::string error;
  auto table = parse(bytes, &error);
  if (!table) {
    log("Strings table " + path.string() + " is malformed: " + error);
    return nullptr;
  }
  return std::make_shared<const StringsTable>(std::move(*table));
}

// The pointer leads into this table's map, so it must not be used after the table is gone.
const std::string* StringsTable::find(const std::string& key) const {
  auto it = entries_.find(key);
  return it == entries_.end() ? nullptr : &it->second;
}

}  // namespace ns
