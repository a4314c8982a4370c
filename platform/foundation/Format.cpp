/*
 * Turns a printf-style format string and a list of type-tagged arguments into text. formatArgs
 * copies the literal runs, parses each specification into a Conversion, and has a helper read the
 * argument as the type the conversion letter asks for, whatever type was passed. The helpers rely
 * on valueOf to turn a missing argument into nil. Numbers then go through appendC to the C library
 * under a rebuilt specification, while text goes through pad. One running argument index links the
 * specifications: a star width, a star precision and the value take their arguments in that order.
 */
#include "platform/foundation/Format.h"

#include <cstdio>
#include <cstring>

#include "platform/foundation/Describe.h"
#include "platform/foundation/NumberText.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/SaturatingCast.h"

namespace ns {

namespace {

// Widths and precisions beyond this are taken as this: no format string needs more, and a huge
// one must not exhaust memory.
constexpr long kMaxField = 4096;

// One parsed specification. A width or precision of -1 means none was given, which differs from 0:
// "%.0f" drops the decimals, "%f" prints six.
struct Conversion {
  std::string flags;
  long width = -1;
  long precision = -1;
  // The modifiers l, ll, q, z, j and t all end up as Long, because integers are carried in 64 bits
  // and only the narrower lengths need a cut.
  enum Length { None, Char, Short, Long } length = None;
  char conversion = 0;
};

const Value& nilValue() {
  static const auto& nil = processWide<Value>();
  return nil;
}

// Returns null only for an argument that is present and not of Value kind. Callers depend on this:
// once valueOf has returned null they dereference `arg` without a check of their own.
const Value* valueOf(const FormatArg* arg) {
  if (!arg) return &nilValue();
  if (arg->kind() == FormatArg::Kind::Value) {
    return arg->pointer() ? static_cast<const Value*>(arg->pointer()) : &nilValue();
  }
  return nullptr;
}

// A Text argument carries its length in unsignedValue, so its bytes need no terminating NUL and
// may contain one; a CString is measured up to its NUL. Callers test the pointer for null first.
std::string_view textOf(const FormatArg& arg) {
  if (arg.kind() == FormatArg::Kind::Text) {
    return std::string_view(static_cast<const char*>(arg.pointer()), arg.unsignedValue());
  }
  return static_cast<const char*>(arg.pointer());  // CString, not null
}

// Reads any argument as a signed integer. Unsigned values keep their bits, so 2^64-1 reads as -1,
// while doubles are clamped to the range. Kinds with no numeric meaning, such as Dictionary, give
// 0.
long long signedOf(const FormatArg* arg) {
  if (const Value* v = valueOf(arg)) return v->longLongValue();
  switch (arg->kind()) {
    case FormatArg::Kind::Signed:
      return arg->signedValue();
    case FormatArg::Kind::Unsigned:
      return static_cast<long long>(arg->unsignedValue());
    case FormatArg::Kind::Double:
      return saturatingCast<long long>(arg->doubleValue());
    case FormatArg::Kind::Text:
    case FormatArg::Kind::CString:
      return arg->pointer() ? text::longLongValue(textOf(*arg)) : 0;
    case FormatArg::Kind::Decimal:
      return static_cast<const Decimal*>(arg->pointer())->longLongValue();
    case FormatArg::Kind::Pointer:
    case FormatArg::Kind::Object:
      return static_cast<long long>(reinterpret_cast<std::uintptr_t>(arg->pointer()));
    default:
      return 0;
  }
}

unsigned long long unsignedOf(const FormatArg* arg) {
  if (const Value* v = valueOf(arg)) return v->unsignedLongLongValue();
  switch (arg->kind()) {
    case FormatArg::Kind::Unsigned:
      return arg->unsignedValue();
    case FormatArg::Kind::Double: {
      double d = arg->doubleValue();
      // Negative doubles take the signed route so that they wrap as integers do: -1.0 becomes
      // 2^64-1, which "%u" then narrows to 4294967295. Doubles from 0 up go straight to unsigned,
      // keeping the range above the signed maximum.
      return d < 0 ? static_cast<unsigned long long>(saturatingCast<long long>(d))
                   : saturatingCast<unsigned long long>(d);
    }
    case FormatArg::Kind::Decimal:
      return static_cast<const Decimal*>(arg->pointer())->unsignedLongLongValue();
    default:
      // Signed numbers, text and pointers share signedOf's rules; only their bits are
      // reinterpreted here.
      return static_cast<unsigned long long>(signedOf(arg));
  }
}

// Reads any argument as a double, parsing text. Pointers, objects, dictionaries and arrays give 0,
// unlike signedOf, which gives the address for a pointer or an object.
double doubleOf(const FormatArg* arg) {
  if (const Value* v = valueOf(arg)) return v->doubleValue();
  switch (arg->kind()) {
    case FormatArg::Kind::Double:
      return arg->doubleValue();
    case FormatArg::Kind::Signed:
      return static_cast<double>(arg->signedValue());
    case FormatArg::Kind::Unsigned:
      return static_cast<double>(arg->unsignedValue());
    case FormatArg::Kind::Text:
    case FormatArg::Kind::CString:
      return arg->pointer() ? text::doubleValue(textOf(*arg)) : 0;
    case FormatArg::Kind::Decimal:
      return static_cast<const Decimal*>(arg->pointer())->doubleValue();
    default:
      return 0;
  }
}

// The "%@" text of any argument.
std::string objectText(const FormatArg* arg) {
  if (const Value* v = valueOf(arg)) return describe(*v);
  switch (arg->kind()) {
    case FormatArg::Kind::Signed:
      return std::to_string(arg->signedValue());
    case FormatArg::Kind::Unsigned:
      return std::to_string(arg->unsignedValue());
    case FormatArg::Kind::Double:
      return text::stringFromDouble(arg->doubleValue());
    case FormatArg::Kind::Text:
    case FormatArg::Kind::CString:
      // The pointer can be null for Text as well as CString: a default-constructed string_view has
      // no data.
      return arg->pointer() ? std::string(textOf(*arg)) : "(null)";
    case FormatArg::Kind::Dictionary:
      return describe(*static_cast<const Dictionary*>(arg->pointer()));
    case FormatArg::Kind::Array:
      return describe(*static_cast<const Array*>(arg->pointer()));
    case FormatArg::Kind::Decimal:
      return static_cast<const Decimal*>(arg->pointer())->stringValue();
    case FormatArg::Kind::Object:
      return static_cast<const Object*>(arg->pointer())->description();
    case FormatArg::Kind::Pointer: {
      if (!arg->pointer()) return "(null)";
      char buffer[32];
      std::snprintf(
          buffer, sizeof buffer, "0x%llx",
          static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(arg->pointer())));
      return buffer;
    }
    default:
      return "(null)";
  }
}

// The "%s" text: C strings and strings as they are; anything else as its "%@" text.
std::string cStringText(const FormatArg* arg) {
  if (arg && (arg->kind() == FormatArg::Kind::Text || arg->kind() == FormatArg::Kind::CString)) {
    return arg->pointer() ? std::string(textOf(*arg)) : "(null)";
  }
  // A Value that holds a string yields that string itself, bypassing describe. Other Values, and a
  // missing argument, fall through to objectText.
  if (const Value* v = valueOf(arg)) {
    if (const std::string* s = v->asString()) return *s;
  }
  return objectText(arg);
}

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx), so "é", two bytes
// long, counts as 1.
std::size_t codePoints(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Cuts to at most `bytes` bytes without splitting a UTF-8 sequence.
void cutBytes(std::string& text, std::size_t bytes) {
  // The early return also keeps text[bytes] in range below. Cutting "é" (C3 A9) to 1 byte finds
  // the continuation byte A9 at index 1, steps back to 0 and leaves an empty string rather than
  // half a character.
  if (text.size() <= bytes) return;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  text.resize(bytes);
}

// Width counts code points, whereas precision was applied earlier in bytes: "é" at width 4 gets
// three spaces. Filling is on the left unless the '-' flag is set, and uses spaces even with the
// '0' flag.
void pad(std::string& out, std::string text, const Conversion& conv) {
  std::size_t length = codePoints(text);
  if (conv.width > 0 && length < static_cast<std::size_t>(conv.width)) {
    std::string fill(static_cast<std::size_t>(conv.width) - length, ' ');
    if (conv.flags.find('-') != std::string::npos)
      text += fill;
    else
      text.insert(0, fill);
  }
  out += text;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
  // A lone UTF-16 half, or a number beyond Unicode, has no UTF-8 form.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Three-byte form, for example U+20AC: the top 4 bits give E2, the middle 6 give 82 and the
    // low 6 give AC.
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

// Runs the C library's formatter for one numeric conversion with a value of the matching type.
template <class T>
void appendC(std::string& out, const Conversion& conv, const char* length, T value) {
  // The specification is rebuilt from parsed parts instead of copied, so the length modifier
  // matches T and not what the caller wrote: "%-5d" becomes "%-5lld" for a long long. `length`
  // must therefore be "ll" for 64-bit integers and empty for doubles.
  std::string f(1, '%');
  f += conv.flags;
  if (conv.width >= 0) f += std::to_string(conv.width);
  if (conv.precision >= 0) {
    f += '.';
    f += std::to_string(conv.precision);
  }
  f += length;
  f += conv.conversion;
  const text::CLocaleScope cNumbers;  // "6.00", never "6,00"
  char buffer[128];
  // snprintf returns the full length without the NUL even when the text did not fit, so a result
  // of 128 or more means truncation and a second run. "%f" of 1e300 needs 308 characters.
  int n = std::snprintf(buffer, sizeof buffer, f.c_str(), value);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof buffer) {
    out.append(buffer, static_cast<std::size_t>(n));
    return;
  }
  // One byte more than the text, for the NUL that snprintf writes; the resize afterwards drops it
  // again.
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), f.c_str(), value);
  big.resize(static_cast<std::size_t>(n));
  out += big;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Advances `i` past all the digits even once the cap is reached, so the rest of a long number is
// not mistaken for a conversion. Growth stops at 4096, so `n` stays below 40960 and cannot
// overflow. Without digits it returns 0 and leaves `i` alone.
long readNumber(std::string_view fmt, std::size_t& i) {
  long n = 0;
  while (i < fmt.size() && isDigit(fmt[i])) {
    if (n < kMaxField) n = n * 10 + (fmt[i] - '0');
    ++i;
  }
  return std::min(n, kMaxField);
}

}  // namespace

std::string formatArgs(std::string_view fmt, const FormatArg* args, std::size_t count) {
  std::string out;
  out.reserve(fmt.size() + 16 * count);
  std::size_t next = 0;  // the next argument taken in order
  // An index past the end yields null, which the helpers treat as nil, so too few arguments never
  // read beyond the array.
  auto take = [&](std::size_t index) -> const FormatArg* {
    return index < count ? &args[index] : nullptr;
  };

  for (std::size_t i = 0; i < fmt.size();) {
    // memchr with an explicit length is used because a string_view need not end in a NUL.
    const char* percent =
        static_cast<const char*>(std::memchr(fmt.data() + i, '%', fmt.size() - i));
    if (!percent) {
      out.append(fmt.substr(i));
      break;
    }
    std::size_t start = static_cast<std::size_t>(percent - fmt.data());
    out.append(fmt.substr(i, start - i));
    std::size_t j = start + 1;
    Conversion conv;

    // A position ("%2$@") selects the argument; later unpositioned ones continue after it.
    std::size_t k = j;
    // Looks ahead with `k`, since digits here may be a position or a width. "%2$@" sets `next` to
    // 1, so the following unpositioned conversion takes the third argument; in "%5d" no '$'
    // follows, `j` stays put and the 5 is read again as the width.
    long position = readNumber(fmt, k);
    if (k > j && k < fmt.size() && fmt[k] == '$' && position > 0) {
      next = static_cast<std::size_t>(position - 1);
      j = k + 1;
    }
    while (j < fmt.size() && std::strchr("-+ #0'", fmt[j])) {
      // Repeated flags are stored once. The grouping flag ' is accepted but dropped, so no
      // thousands separators appear.
      if (fmt[j] != '\'' && conv.flags.find(fmt[j]) == std::string::npos) conv.flags += fmt[j];
      ++j;
    }
    if (j < fmt.size() && fmt[j] == '*') {
      long w = static_cast<long>(signedOf(take(next++)));
      // A negative star width asks for left alignment: -8 becomes the '-' flag with width 8.
      if (w < 0) {
        conv.flags += '-';
        w = -w;
      }
      conv.width = std::min(w, kMaxField);
      ++j;
    } else if (j < fmt.size() && isDigit(fmt[j])) {
      conv.width = readNumber(fmt, j);
    }
    if (j < fmt.size() && fmt[j] == '.') {
      ++j;
      if (j < fmt.size() && fmt[j] == '*') {
        long p = static_cast<long>(signedOf(take(next++)));
        // A negative star precision counts as no precision at all.
        conv.precision = p < 0 ? -1 : std::min(p, kMaxField);
        ++j;
      } else {
        // A '.' without digits means precision 0, as readNumber then returns 0.
        conv.precision = readNumber(fmt, j);
      }
    }
    while (j < fmt.size() && std::strchr("hlqLzjt", fmt[j])) {
      char c = fmt[j++];
      // A second 'h' turns Short into Char. 'L' is skipped without effect, because floating-point
      // arguments are always passed on as double.
      if (c == 'h')
        conv.length = conv.length == Conversion::Short ? Conversion::Char : Conversion::Short;
      else if (c != 'L')
        conv.length = Conversion::Long;
    }
    if (j >= fmt.size()) {  // a dangling "%" is kept as it is
      out.append(fmt.substr(start));
      break;
    }
    conv.conversion = fmt[j++];
    // Set before the switch so that scanning resumes after this specification whichever case runs.
    i = j;

    switch (conv.conversion) {
      case '%':
        out += '%';
        break;
      case '@': {
        std::string text = objectText(take(next++));
        // Cutting comes before padding, so the width applies to the shortened text: "%6.3@" of
        // "abcdef" gives three spaces and "abc".
        if (conv.precision >= 0) cutBytes(text, static_cast<std::size_t>(conv.precision));
        pad(out, std::move(text), conv);
        break;
      }
      case 's': {
        std::string text = cStringText(take(next++));
        if (conv.precision >= 0) cutBytes(text, static_cast<std::size_t>(conv.precision));
        pad(out, std::move(text), conv);
        break;
      }
      case 'c':
      case 'C': {
        long long code = signedOf(take(next++));
        std::string text;
        // Plain "%c" emits one raw byte, even above 0x7F. "%lc" and "%C" encode a code point as
        // UTF-8; "%C" keeps only 16 bits, so a surrogate half comes out as U+FFFD.
        if (conv.conversion == 'c' && conv.length != Conversion::Long) {
          text += static_cast<char>(static_cast<unsigned char>(code));
        } else {
          appendUtf8(text, static_cast<std::uint32_t>(code) &
                               (conv.conversion == 'C' ? 0xFFFFu : 0x1FFFFFu));
        }
        pad(out, std::move(text), conv);
        break;
      }
      case 'd':
      case 'i':
      case 'D': {
        long long v = signedOf(take(next++));
        // `conversion` becomes 'd' for the C library, so the test below looks at fmt[j - 1] to
        // recognise a 'D', which stays 64 bits wide.
        conv.conversion = 'd';
        // Narrow as the conversion's width would: "%d" of a 64-bit value keeps the low 32 bits.
        if (conv.length == Conversion::None && fmt[j - 1] != 'D')
          v = static_cast<int>(v);
        else if (conv.length == Conversion::Short)
          v = static_cast<short>(v);
        else if (conv.length == Conversion::Char)
          v = static_cast<signed char>(v);
        appendC(out, conv, "ll", v);
        break;
      }
      case 'u':
      case 'U':
      case 'x':
      case 'X':
      case 'o':
      case 'O': {
        unsigned long long v = unsignedOf(take(next++));
        // Must be read before the next two lines rewrite the letter to its lowercase form.
        bool wide = conv.conversion == 'U' || conv.conversion == 'O';
        if (conv.conversion == 'U') conv.conversion = 'u';
        if (conv.conversion == 'O') conv.conversion = 'o';
        // Narrowing makes negative numbers print at the width asked for: -1 arrives as 2^64-1 and
        // "%x" prints ffffffff, while "%lx" prints sixteen f's.
        if (conv.length == Conversion::None && !wide)
          v = static_cast<unsigned>(v);
        else if (conv.length == Conversion::Short)
          v = static_cast<unsigned short>(v);
        else if (conv.length == Conversion::Char)
          v = static_cast<unsigned char>(v);
        appendC(out, conv, "ll", v);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        appendC(out, conv, "", doubleOf(take(next++)));
        break;
      case 'p': {
        const FormatArg* arg = take(next++);
        unsigned long long address = 0;
        // These kinds print the pointer they hold, so a string shows its address and is not parsed
        // as a number. Numbers and missing arguments go through unsignedOf and print their value
        // in hex.
        if (arg &&
            (arg->kind() == FormatArg::Kind::Pointer || arg->kind() == FormatArg::Kind::Object ||
             arg->kind() == FormatArg::Kind::CString || arg->kind() == FormatArg::Kind::Text ||
             arg->kind() == FormatArg::Kind::Value || arg->kind() == FormatArg::Kind::Dictionary ||
             arg->kind() == FormatArg::Kind::Array || arg->kind() == FormatArg::Kind::Decimal)) {
          address = reinterpret_cast<std::uintptr_t>(arg->pointer());
        } else {
          address = unsignedOf(arg);
        }
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "0x%llx", address);
        pad(out, buffer, conv);
        break;
      }
      case 'n':
        // The argument is still consumed, so the conversions after it keep their own arguments.
        ++next;
        break;  // writes nothing back, ever
      default:
        // Copies from the '%' through the unknown letter and takes no argument for that letter.
        out.append(fmt.substr(start, j - start));
        break;  // not a conversion: keep the text
    }
  }
  return out;
}

}  // namespace ns
