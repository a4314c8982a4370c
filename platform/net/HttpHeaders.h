// HTTP header fields: names matched without regard to case, order kept as set or as received.
// Setting a field replaces every field of that name; adding joins values with ", " as the
// platform does. Not a parser of header values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ns {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);
std::string asciiLowercase(std::string_view text);

class HttpHeaders {
 public:
  using Field = std::pair<std::string, std::string>;

  // Nullopt when no field has that name.
  std::optional<std::string> value(std::string_view name) const;
  bool contains(std::string_view name) const { return value(name).has_value(); }
  // Replaces the field (keeping its place and first spelling); nullopt removes it.
  void set(std::string_view name, std::optional<std::string> value);
  // Appends to an existing field with ", " or adds a new one.
  void add(std::string_view name, std::string_view value);
  void remove(std::string_view name) { set(name, std::nullopt); }

  const std::vector<Field>& fields() const { return fields_; }
  bool empty() const { return fields_.empty(); }
  std::size_t size() const { return fields_.size(); }

  bool operator==(const HttpHeaders&) const = default;

 private:
  std::vector<Field> fields_;
};

}  // namespace ns
