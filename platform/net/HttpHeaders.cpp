/*
 * Stores header fields in a vector and finds them by a linear search that folds only the letters A
 * to Z, whatever the locale. Lookup and add use the first match. set also clears later duplicates,
 * so at most one field of that name remains.
 */
#include "platform/net/HttpHeaders.h"

#include <algorithm>

namespace ns {

namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // The sizes must be compared first: std::equal reads as many characters from b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string asciiLowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

std::optional<std::string> HttpHeaders::value(std::string_view name) const {
  for (const auto& [key, v] : fields_) {
    if (equalsIgnoringAsciiCase(key, name)) return v;
  }
  return std::nullopt;
}

void HttpHeaders::set(std::string_view name, std::optional<std::string> value) {
  auto it = std::find_if(fields_.begin(), fields_.end(),
                         [&](const Field& f) { return equalsIgnoringAsciiCase(f.first, name); });
  if (!value) {
    // Removes each field of that name, not just the one found.
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                 [&](const Field& f) { return equalsIgnoringAsciiCase(f.first, name); }),
                  fields_.end());
    return;
  }
  if (it == fields_.end()) {
    fields_.emplace_back(std::string(name), std::move(*value));
    return;
  }
  it->second = std::move(*value);
  // Erasing starts after the field just set, so that one keeps its place.
  fields_.erase(std::remove_if(it + 1, fields_.end(),
                               [&](const Field& f) { return equalsIgnoringAsciiCase(f.first, name); }),
                fields_.end());
}

void HttpHeaders::add(std::string_view name, std::string_view value) {
  for (auto& [key, v] : fields_) {
    if (equalsIgnoringAsciiCase(key, name)) {
      // Adding "b" to a field that holds "a" gives "a, b".
      v += ", ";
      v += value;
      return;
    }
  }
  fields_.emplace_back(std::string(name), std::string(value));
}

}  // namespace ns
