// JSON text to dynamic values and back, with the platform's reading and writing options.
// Reading builds Values directly; numbers keep their kind (integers signed, larger positive
// integers unsigned, integers beyond 64 bits and fractions double). Input is untrusted: nesting
// is bounded, invalid UTF-8 is refused, and a lone UTF-16 surrogate escape reads as U+FFFD.
// Writing gives UTF-8 (only control characters escaped, "/" as "\/"), keys in the dictionary's
// order, and refuses what JSON cannot hold (data, dates, objects, NaN, infinities, nil).
// Failures come back as an Error (CocoaErrorDomain, code 3840), never as an exception.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace ns {

// Reading options (bit flags). Containers and leaves are always mutable here, since values are
// copied; the two mutability options are accepted and change nothing.
enum JSONReadingOptions : unsigned {
  JSONReadingMutableContainers = 1u << 0,
  JSONReadingMutableLeaves = 1u << 1,
  JSONReadingFragmentsAllowed = 1u << 2,  // a top level other than an array or a dictionary
};

// Writing options (bit flags).
enum JSONWritingOptions : unsigned {
  JSONWritingPrettyPrinted = 1u << 0,  // line breaks and two-space indentation, " : " after keys
  JSONWritingFragmentsAllowed = 1u << 2,
};

class JSONSerialization {
 public:
  static constexpr std::size_t kDefaultMaxDepth = 512;
  static constexpr long kErrorCode = 3840;

  // nil on failure, with `error` (when given) saying why. Arrays and dictionaries nested deeper
  // than `maxDepth` are refused.
  static Value JSONObjectWithData(std::string_view bytes, unsigned options = 0,
                                  Error* error = nullptr, std::size_t maxDepth = kDefaultMaxDepth);
  static Value JSONObjectWithData(const Data& data, unsigned options = 0, Error* error = nullptr,
                                  std::size_t maxDepth = kDefaultMaxDepth);

  // The JSON bytes, or nullopt with `error` set.
  static std::optional<Data> dataWithJSONObject(const Value& value, unsigned options = 0,
                                                Error* error = nullptr);
  // The same as text.
  static std::optional<std::string> stringWithJSONObject(const Value& value, unsigned options = 0,
                                                         Error* error = nullptr);

  // Whether dataWithJSONObject would succeed without the fragments option.
  static bool isValidJSONObject(const Value& value);
};

}  // namespace ns
