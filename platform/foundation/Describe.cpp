/*
 * Builds display text by recursion: the Value overload switches on the kind and passes
 * collections, data and dates to their own overloads, and the two collection overloads call back
 * into it for each element. Text is inserted as it stands, without quotes or escapes. No state is
 * kept between calls.
 */
#include "platform/foundation/Describe.h"

#include <cmath>
#include <ctime>

#include "platform/foundation/NumberText.h"

namespace ns {

namespace {

// The last "," of the whole text goes, wherever it is: for a non-empty collection that is the
// separator after the last element.
void dropLastComma(std::string& text) {
  std::size_t comma = text.rfind(',');
  if (comma != std::string::npos) text.erase(comma, 1);
}

}  // namespace

std::string describe(const Dictionary& dictionary) {
  std::string text = "{\n";
  for (const auto& [key, value] : dictionary) {
    text += '\t';
    text += key;
    text += " : ";
    // A nested collection's text goes in unchanged, so its inner lines get no extra tab for their
    // depth.
    text += describe(value);
    text += ",\n";
  }
  text += '}';
  dropLastComma(text);
  return text;
}

std::string describe(const Array& array) {
  std::string text = "[\n";
  for (const Value& element : array) {
    text += '\t';
    text += describe(element);
    text += ",\n";
  }
  text += ']';
  dropLastComma(text);
  return text;
}

std::string describe(const Data& data) {
  static const char hex[] = "0123456789abcdef";
  std::string text = "<";
  for (std::size_t i = 0; i < data.size(); ++i) {
    // The space goes before bytes 4, 8 and so on, so four bytes give one group with no trailing
    // space.
    if (i > 0 && i % 4 == 0) text += ' ';
    text += hex[data[i] >> 4];
    text += hex[data[i] & 15];
  }
  text += '>';
  return text;
}

std::string describe(Date date) {
  // Flooring keeps times before 1970 in their own second: -0.5 becomes -1 (23:59:59), where the
  // cast alone would give 0.
  double seconds = std::floor(date.timeIntervalSince1970());
  // The clamp keeps the cast within range, with a latest year of about 4093. NaN ends at the upper
  // limit, since fmin returns its other argument.
  std::time_t t = static_cast<std::time_t>(std::fmax(-6.7e10, std::fmin(6.7e10, seconds)));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &tm);
  return buffer;
}

std::string describe(const Value& value) {
  switch (value.kind()) {
    case ValueKind::Nil:
      return "(null)";
    case ValueKind::Null:
      return "<null>";
    case ValueKind::Bool:
      return value.boolValue() ? "1" : "0";
    case ValueKind::Integer:
      return std::to_string(value.longLongValue());
    case ValueKind::Unsigned:
      return std::to_string(value.unsignedLongLongValue());
    case ValueKind::Double:
      return text::stringFromDouble(value.doubleValue());
    case ValueKind::Float:
      return text::stringFromFloat(value.floatValue());
    case ValueKind::Decimal:
      return value.asDecimal()->stringValue();
    case ValueKind::String:
      return *value.asString();
    case ValueKind::Data:
      return describe(*value.asData());
    case ValueKind::Date:
      return describe(*value.asDate());
    case ValueKind::Array:
      return describe(*value.asArray());
    case ValueKind::Dictionary:
      return describe(*value.asDictionary());
    case ValueKind::Object:
      return value.asObject()->description();
  }
  // Reached only when the kind matches none of the cases.
  return std::string();
}

}  // namespace ns
