// A ".strings" text table: "key" = "value"; entries with comments and backslash escapes, read
// from UTF-8 (BOM optional) or UTF-16 with a byte-order mark. Used by bundles for localized texts.
// Not a general property-list reader (PropertyList is) and not a writer.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/foundation/Data.h"

namespace ns {

class StringsTable {
 public:
  // Parses the bytes of a table; nullopt for a malformed table, with the reason (and the line)
  // in *error.
  static std::optional<StringsTable> parse(const Data& bytes, std::string* error = nullptr);

  // Reads and parses a file. A missing file is nil without a log line (tables are optional); an
  // unreadable or malformed one is nil and logged.
  static std::shared_ptr<const StringsTable> load(const std::filesystem::path& path);

  // The text for a key, or nullptr when the table has none.
  const std::string* find(const std::string& key) const;
  std::size_t count() const { return entries_.size(); }
  const std::unordered_map<std::string, std::string>& entries() const { return entries_; }

 private:
  std::unordered_map<std::string, std::string> entries_;
};

}  // namespace ns
