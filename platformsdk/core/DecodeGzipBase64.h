// The scrambled body of the platform server's main front end, both directions: JSON, then base64,
// then each base64 character's UTF-16 code plus the code of a key-table character, written as
// decimal numbers joined by "_" between "x" and "y", then gzip. Scrambling hides nothing from
// anyone who holds the table: it is a wire format, not encryption. Stateless apart from the
// configured table; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"

class DecodeGzipBase64 {
 public:
  static constexpr std::size_t kKeyCount = 64;

  // The scrambled body of a JSON-serialisable value; nil (logged) when it cannot be serialised.
  static std::optional<ns::Data> codingJSON(const ns::Value& object);
  // The JSON value of a scrambled body; nil when any stage fails (not gzip, markers only, a
  // component that is not a number, base64 with line breaks or foreign characters, bad JSON).
  static ns::Value decodingJSON(const ns::Data& data);
  // The JSON value of a gzip member of plain JSON (no scrambling); nil when either stage fails.
  static ns::Value kpt_decodingJSON(const ns::Data& data);

  // The key table, a fresh copy at every call; only the first character of each entry counts.
  static std::vector<std::string> getArray();
  // The text split into its UTF-16 units, one per element.
  static std::vector<std::u16string> getArrayFromStr(std::string_view text);

  // The table shared with the server is a deployment value: 64 entries, none empty. A table of
  // any other shape is refused (false) and the current one stays.
  static bool setKeyTable(std::vector<std::string> table);
  // Back to the built-in table.
  static void resetKeyTable();

  // The scrambled text inside the gzip member ("x…y"), and its inverse (the base64 text, line
  // breaks included when the text carries them). The fake server speaks through these.
  static std::string scrambleText(std::string_view base64);
  static std::optional<std::u16string> unscrambleText(std::string_view text);
};
