// Property lists: reading XML and binary property lists into dynamic values and writing values in
// either form. Output is deterministic (dictionary keys sorted, fixed number forms) so that equal values
// always give equal bytes. Input is untrusted: external entities and document types are never
// fetched, nesting is bounded, and corrupt bytes give nil with an error, never a crash.
// Not for JSON (see the JSON reader and writer).
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace ns {

enum class PropertyListFormat { XML, Binary };

// Codes of property-list failures, in CocoaErrorDomain.
inline constexpr long PropertyListReadCorruptError = 3840;
inline constexpr long PropertyListWriteInvalidError = 3852;
inline constexpr long FileReadNoSuchFileError = 260;
inline constexpr long FileReadUnknownError = 256;
inline constexpr long FileWriteUnknownError = 512;

class PropertyList {
 public:
  // Deepest nesting of arrays and dictionaries accepted when reading or writing.
  static constexpr int kMaxDepth = 512;

  // Reads an XML or binary property list (told apart by the binary header). Corrupt or too deeply
  // nested input gives nil and sets *error; *format (when given) says which form was read.
  static Value propertyListWithData(const Data& data, PropertyListFormat* format = nullptr,
                                    Error* error = nullptr);

  // XML 1.0 text of the value: dictionaries, arrays, strings, data, dates, integers, reals and
  // booleans. Anything else anywhere inside (nil, null, objects) gives nullopt with an error, as do
  // values this form cannot carry: unsigned integers above the signed 64-bit range and dates
  // more than 68 years from the 2001 reference date.
  static std::optional<Data> dataWithPropertyList(const Value& value, Error* error = nullptr);
  // The same values in the chosen form; the binary form ("bplist00") takes the same values and
  // refuses the same ones.
  static std::optional<Data> dataWithPropertyList(const Value& value, PropertyListFormat format,
                                                  Error* error = nullptr);

  // A property list read from a file; nil when missing, unreadable or corrupt.
  static Value propertyListWithContentsOfFile(const std::string& path, Error* error = nullptr);
  // The file's property list when it is a dictionary, else nil (no error for another type, as
  // the platform's dictionary reader behaves).
  static Value dictionaryWithContentsOfFile(const std::string& path);
  // Writes the XML form; atomically means through a temporary file renamed into place.
  static bool writeToFile(const Value& value, const std::string& path, bool atomically,
                          Error* error = nullptr);
};

}  // namespace ns
