/*
 * Converts JSON text to Values and back. Reading first cleans or refuses input the parser would
 * misread, then lets nlohmann's event parser drive a Builder, which keeps a stack of open
 * containers and hands over the finished root. Writing walks a Value recursively and appends to
 * one string, which is thrown away if any part cannot be expressed in JSON. Both directions report
 * failure through the same optional Error, and the overloads for Data go through the text
 * versions.
 */
#include "platform/foundation/Json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/foundation/NumberText.h"

namespace ns {

namespace {

// Selects the user-facing sentence only; the domain and code are the same for both directions.
enum class JsonFailure { Read, Write };

// A null `error` means the caller does not want details. The debug text is stored as given, while
// the description is chosen by systemText.
void setError(Error* error, JsonFailure failure, std::string debugDescription) {
  if (!error) return;
  const char* description =
      failure == JsonFailure::Read
          ? systemText(
                "The data couldn\u2019t be read because it isn\u2019t in the correct format.",
                "未能读取该数据，因为它的格式不正确。")
          : systemText(
                "The data couldn\u2019t be written because it isn\u2019t in the correct format.",
                "未能写入该数据，因为它的格式不正确。");
  *error = Error(CocoaErrorDomain, JSONSerialization::kErrorCode,
                 Dictionary{{LocalizedDescriptionKey, description},
                            {DebugDescriptionErrorKey, std::move(debugDescription)}});
}

// -1 marks a character that is no hex digit, since 0 is a valid result.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape starting at `at`, or -1.
long escapeAt(std::string_view text, std::size_t at) {
  // The length is tested first, so the reads after it stay inside the text even when `at` lies
  // beyond the end.
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t k = at + 2; k < at + 6; ++k) {
    int d = hexDigit(text[k]);
    if (d < 0) return -1;
    // For "00e9" the value grows 0, 0, 14, 233, which is 0xE9.
    unit = unit * 16 + d;
  }
  return unit;
}

// Escapes of UTF-16 surrogates that are not part of a pair have no character; they read as
// U+FFFD. The replacement escape has the same length, so error positions stay true.
// Returns false (and leaves `fixed` alone) when there is nothing to replace.
bool replaceLoneSurrogates(std::string_view text, std::string& fixed) {
  bool changed = false;
  std::size_t i = 0;
  while (i < text.size()) {
    // Jumping from backslash to backslash keeps the cost of text without escapes to a single scan.
    const void* found = std::memchr(text.data() + i, '\\', text.size() - i);
    if (!found) break;
    i = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    long unit = escapeAt(text, i);
    if (unit < 0) {
      i += 2;  // some other escape (or a broken one the parser will report)
      continue;
    }
    bool lone = false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      long next = escapeAt(text, i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        i += 12;
        continue;
      }
      lone = true;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      lone = true;
    }
    if (lone) {
      // The copy is made at the first replacement only. Scanning goes on in `text`, whose offsets
      // match those in `fixed`.
      if (!changed) fixed.assign(text);
      changed = true;
      std::memcpy(fixed.data() + i + 2, "FFFD", 4);
    }
    // Only this one escape is passed, even after a lone high surrogate, so that the next escape
    // can still begin a pair of its own.
    i += 6;
  }
  return changed;
}

// Builds Values straight from the parser's events.
class Builder : public nlohmann::json_sax<nlohmann::json> {
 public:
  // `error` may be null; otherwise it must live as long as the Builder. An event handler that
  // returns false stops the parse.
  Builder(std::size_t maxDepth, Error* error) : maxDepth_(maxDepth), error_(error) {}

  bool null() override { return put(Value::null()); }
  bool boolean(bool b) override { return put(Value(b)); }
  // The parser sends negative integers here and the others to number_unsigned, so -5 is stored as
  // signed and 5 as unsigned. Integers too big for 64 bits arrive as floating point.
  bool number_integer(number_integer_t n) override { return put(Value(static_cast<long long>(n))); }
  bool number_unsigned(number_unsigned_t n) override {
    return put(Value(static_cast<unsigned long long>(n)));
  }
  bool number_float(number_float_t d, const string_t& text) override {
    if (!std::isfinite(d)) {
      setError(error_, JsonFailure::Read, "Number " + text + " is out of range.");
      return false;
    }
    return put(Value(d));
  }
  bool string(string_t& s) override { return put(Value(std::move(s))); }
  bool binary(binary_t&) override { return false; }  // not produced by JSON text

  bool start_object(std::size_t) override { return open(true); }
  bool key(string_t& k) override {
    // A key comes only inside an open object, so there is a top frame. The key waits there until
    // its value is complete, which for a nested container is when that container closes.
    frames_[depth_ - 1].key = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& e) override {
    // The parser counts the characters it has read, including the offending one, so position 5
    // means index 4. A byte order mark removed earlier is not counted.
    std::size_t at = position > 0 ? position - 1 : 0;
    std::string what = e.what();
    // The parser has no separate code for badly encoded text, so its message decides which wording
    // is used.
    if (what.find("UTF-8") != std::string::npos) {
      setError(error_, JsonFailure::Read,
               "Unable to convert data to string around character " + std::to_string(at) + ".");
    } else {
      setError(error_, JsonFailure::Read, "Invalid JSON around character " + std::to_string(at) + ".");
    }
    return false;
  }

  // Moves the root out, so it is for one call after a successful parse.
  Value takeRoot() { return std::move(root_); }

 private:
  // One open container. `isObject` says whether the array or the dictionary is being filled; `key`
  // matters only for an object.
  struct Frame {
    bool isObject = false;
    Array array;
    Dictionary dictionary;
    std::string key;
  };

  // Every finished value passes through here, whether scalar or container, and goes to the
  // innermost open container or becomes the root.
  bool put(Value v) {
    if (depth_ == 0) {
      root_ = std::move(v);
      return true;
    }
    Frame& top = frames_[depth_ - 1];
    if (top.isObject)
      top.dictionary.setObject(std::move(top.key), std::move(v));
    else
      top.array.push_back(std::move(v));
    return true;
  }

  bool open(bool isObject) {
    // With a limit of 2, "[[1]]" is accepted and a third "[" is refused. A limit of 0 still admits
    // a bare scalar.
    if (depth_ >= maxDepth_) {
      setError(
          error_, JsonFailure::Read,
          "Too many nested arrays or dictionaries (more than " + std::to_string(maxDepth_) + ").");
      return false;
    }
    // Frames are kept for reuse so that their buffers are not allocated again at every level.
    if (frames_.size() <= depth_) frames_.emplace_back();
    // A reused frame needs no clearing, because close() left its containers empty.
    frames_[depth_].isObject = isObject;
    ++depth_;
    return true;
  }

  bool close() {
    // The depth drops first so that put() below stores the result in the parent, or as the root at
    // depth 0. The frame stays in the vector, so `top` remains valid.
    Frame& top = frames_[--depth_];
    Value done = top.isObject ? Value(std::move(top.dictionary)) : Value(std::move(top.array));
    // A moved-from container has no promised content, and the next sibling at this level will use
    // the same frame.
    top.dictionary = Dictionary();
    top.array = Array();
    return put(std::move(done));
  }

  std::size_t maxDepth_;
  Error* error_;
  // May be longer than `depth_`; only the first `depth_` frames are open.
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
  Value root_;
};

// Writing ----------------------------------------------------------------------------------------

// Length of the valid UTF-8 sequence starting at `i`, or 0.
std::size_t utf8Sequence(std::string_view s, std::size_t i) {
  // Reading past the end gives 0, which is not a continuation byte. A sequence cut off by the end
  // of the string therefore fails without a length check of its own.
  auto byte = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
  unsigned c = byte(i);
  auto cont = [&](std::size_t k) { return (byte(k) & 0xC0) == 0x80; };
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong forms, so they fall through to 0, as does a stray
  // continuation byte.
  if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    unsigned c1 = byte(i + 1);
    if (c == 0xE0 && c1 < 0xA0) return 0;  // overlong
    if (c == 0xED && c1 > 0x9F) return 0;  // surrogate
    return cont(i + 1) && cont(i + 2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    unsigned c1 = byte(i + 1);
    if (c == 0xF0 && c1 < 0x90) return 0;
    // Anything above F4 8F would lie beyond U+10FFFF, the last code point.
    if (c == 0xF4 && c1 > 0x8F) return 0;
    return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
  }
  return 0;
}

// Appends to a string owned by the caller. After a failure that string holds partial output and
// must not be used.
class Writer {
 public:
  Writer(bool pretty, std::string& out, Error* error) : pretty_(pretty), out_(out), error_(error) {}

  // `depth` is the number of containers around `v`, 0 for the root. It sets the indentation and
  // bounds the recursion.
  bool write(const Value& v, std::size_t depth) {
    switch (v.kind()) {
      case ValueKind::Null:
        out_ += "null";
        return true;
      case ValueKind::Bool:
        out_ += v.boolValue() ? "true" : "false";
        return true;
      case ValueKind::Integer:
      case ValueKind::Unsigned: {
        // The longest 64-bit integers take 20 characters, so to_chars cannot run out of room. It
        // writes no NUL, hence the append by range.
        char buffer[24];
        auto r = v.kind() == ValueKind::Integer
                     ? std::to_chars(buffer, buffer + sizeof buffer, v.longLongValue())
                     : std::to_chars(buffer, buffer + sizeof buffer, v.unsignedLongLongValue());
        out_.append(buffer, r.ptr);
        return true;
      }
      case ValueKind::Double:
      case ValueKind::Float: {
        double d = v.doubleValue();
        // JSON has no notation for NaN or infinity, so these fail the whole write.
        if (!std::isfinite(d)) {
          return fail(std::isnan(d) ? "Invalid number value (NaN) in JSON write."
                                    : "Invalid number value (infinite) in JSON write.");
        }
        // A float is formatted from its own value, since widening 0.1f to double would give
        // 0.10000000149011612.
        out_ += v.kind() == ValueKind::Double ? text::stringFromDouble(d)
                                              : text::stringFromFloat(v.floatValue());
        return true;
      }
      case ValueKind::Decimal: {
        Decimal d = *v.asDecimal();
        if (d.isNaN()) return fail("Invalid number value (NaN) in JSON write.");
        // Uses the decimal's own text, with no detour through double.
        out_ += d.stringValue();
        return true;
      }
      case ValueKind::String:
        return writeString(*v.asString());
      case ValueKind::Array:
        return writeArray(*v.asArray(), depth);
      case ValueKind::Dictionary:
        return writeDictionary(*v.asDictionary(), depth);
      // Nil is not the same as Null: Null is written as "null", Nil is refused.
      case ValueKind::Nil:
        return fail("Invalid value (nil) in JSON write.");
      case ValueKind::Data:
        return fail("Invalid type in JSON write (data).");
      case ValueKind::Date:
        return fail("Invalid type in JSON write (date).");
      case ValueKind::Object:
        return fail("Invalid type in JSON write (" + v.asObject()->className() + ").");
    }
    return fail("Invalid type in JSON write.");
  }

 private:
  bool fail(std::string why) {
    setError(error_, JsonFailure::Write, std::move(why));
    return false;
  }

  void newline(std::size_t depth) {
    out_ += '\n';
    out_.append(depth * 2, ' ');
  }

  bool enter(std::size_t depth) {
    // The same comparison as in the Builder, but always against the default limit. Text read with
    // a larger `maxDepth` may thus be too deep to write back.
    if (depth >= JSONSerialization::kDefaultMaxDepth)
      return fail("Too many nested arrays or dictionaries in JSON write.");
    return true;
  }

  bool writeArray(const Array& array, std::size_t depth) {
    if (!enter(depth)) return false;
    out_ += '[';
    // An empty container still gets a blank line when pretty printed, so at the top level it reads
    // "[", an empty line, "]".
    if (array.empty() && pretty_) {
      out_ += '\n';
      newline(depth);
    }
    bool first = true;
    for (const Value& element : array) {
      if (!first) out_ += ',';
      first = false;
      if (pretty_) newline(depth + 1);
      if (!write(element, depth + 1)) return false;
    }
    // The empty case has already placed its line breaks, so the closing one is for arrays with
    // elements only.
    if (pretty_ && !array.empty()) newline(depth);
    out_ += ']';
    return true;
  }

  bool writeDictionary(const Dictionary& dictionary, std::size_t depth) {
    if (!enter(depth)) return false;
    out_ += '{';
    if (dictionary.empty() && pretty_) {
      out_ += '\n';
      newline(depth);
    }
    bool first = true;
    // Members come out in the dictionary's own iteration order; nothing is sorted here.
    for (const auto& [key, value] : dictionary) {
      if (!first) out_ += ',';
      first = false;
      if (pretty_) newline(depth + 1);
      if (!writeString(key)) return false;
      out_ += pretty_ ? " : " : ":";
      if (!write(value, depth + 1)) return false;
    }
    if (pretty_ && !dictionary.empty()) newline(depth);
    out_ += '}';
    return true;
  }

  // Unescaped bytes are copied in runs, not one at a time. For a"b the quote at index 1 flushes
  // "a", its escape is added, the run restarts at 2 and the last append writes "b".
  bool writeString(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    out_ += '"';
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < s.size();) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c >= 0x80) {
        std::size_t n = utf8Sequence(s, i);
        if (n == 0)
          return fail("Unable to convert string to UTF-8 in JSON write (invalid byte at " +
                      std::to_string(i) + ").");
        i += n;
        continue;
      }
      // The slash is escaped too, so "a/b" becomes "a\/b".
      if (c >= 0x20 && c != '"' && c != '\\' && c != '/') {
        ++i;
        continue;
      }
      out_.append(s.data() + run, i - run);
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case '/':
          out_ += "\\/";
          break;
        case '\b':
          out_ += "\\b";
          break;
        case '\f':
          out_ += "\\f";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\r':
          out_ += "\\r";
          break;
        case '\t':
          out_ += "\\t";
          break;
        default:
          out_ += "\\u00";
          out_ += hex[c >> 4];
          out_ += hex[c & 15];
      }
      run = ++i;
    }
    out_.append(s.data() + run, s.size() - run);
    out_ += '"';
    return true;
  }

  bool pretty_;
  std::string& out_;
  Error* error_;
};

}  // namespace

Value JSONSerialization::JSONObjectWithData(std::string_view bytes, unsigned options, Error* error,
                                            std::size_t maxDepth) {
  // A UTF-8 byte order mark is dropped before anything else, so reported positions count from the
  // byte after it.
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0)
    bytes.remove_prefix(3);
  // The parser takes a NUL byte for the end of its input, so "123\0garbage" would read as 123.
  // JSON has no place for a raw NUL (not even inside a string), so any one refuses the text.
  // (An empty view may have no buffer at all, which memchr must not be given.)
  if (const void* nul = bytes.empty() ? nullptr : std::memchr(bytes.data(), '\0', bytes.size())) {
    auto at = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data());
    setError(error, JsonFailure::Read, "Invalid JSON around character " + std::to_string(at) + ".");
    return Value();
  }
  // Has to outlive the parse, because `bytes` may point into it from here on.
  std::string fixed;
  if (replaceLoneSurrogates(bytes, fixed)) bytes = fixed;

  Builder builder(maxDepth, error);
  bool ok = false;
  // Syntax errors arrive through parse_error and a false return. The catch is for exceptions
  // thrown on the way, such as a failed allocation.
  try {
    ok = nlohmann::json::sax_parse(bytes.data(), bytes.data() + bytes.size(), &builder);
  } catch (const std::exception& e) {
    setError(error, JsonFailure::Read, std::string("Invalid JSON: ") + e.what());
    return Value();
  }
  // The Builder has already filled in the error at this point.
  if (!ok) return Value();
  Value root = builder.takeRoot();
  // Checked after parsing, so a malformed fragment reports its syntax error and only a well-formed
  // one, such as 12, gets this message.
  if (!(options & JSONReadingFragmentsAllowed) && !root.isArray() && !root.isDictionary()) {
    setError(error, JsonFailure::Read,
             "JSON text did not start with array or object and option to allow fragments not set.");
    return Value();
  }
  return root;
}

Value JSONSerialization::JSONObjectWithData(const Data& data, unsigned options, Error* error,
                                            std::size_t maxDepth) {
  // Views the bytes in place without copying them.
  return JSONObjectWithData(
      std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), options, error,
      maxDepth);
}

std::optional<std::string> JSONSerialization::stringWithJSONObject(const Value& value,
                                                                   unsigned options, Error* error) {
  if (!(options & JSONWritingFragmentsAllowed) && !value.isArray() && !value.isDictionary()) {
    setError(error, JsonFailure::Write, "Invalid top-level type in JSON write.");
    return std::nullopt;
  }
  std::string out;
  Writer writer((options & JSONWritingPrettyPrinted) != 0, out, error);
  // Partial output is dropped along with `out`, so the caller sees complete JSON or nothing.
  if (!writer.write(value, 0)) return std::nullopt;
  return out;
}

std::optional<Data> JSONSerialization::dataWithJSONObject(const Value& value, unsigned options,
                                                          Error* error) {
  auto text = stringWithJSONObject(value, options, error);
  if (!text) return std::nullopt;
  return Data(text->begin(), text->end());
}

bool JSONSerialization::isValidJSONObject(const Value& value) {
  // Does a complete write and discards the text, so it costs as much as writing. A caller who
  // needs the text anyway can test the result of the write instead.
  return stringWithJSONObject(value).has_value();
}

}  // namespace ns
