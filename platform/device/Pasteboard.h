// Pasteboards: the general one (in memory, for copy and paste) and named ones that apps on one
// device use to share small data. A named pasteboard lives in a file in the device home, written
// atomically on every change, so it outlives the process and every app home of the device sees it.
// Items are maps from a type name to bytes. Not a general key-value store: contents are small and
// every change rewrites the whole file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"

namespace dev {

class Pasteboard {
 public:
  // One item: its representations by type name.
  using Item = std::map<std::string, ns::Data>;

  // The type of plain UTF-8 text.
  static constexpr const char* kTextType = "public.utf8-plain-text";

  static std::shared_ptr<Pasteboard> generalPasteboard();
  // The named pasteboard of the current device home. Without `create`, nullptr when it does not
  // exist. An empty name gives nullptr. Asking twice gives the same object.
  static std::shared_ptr<Pasteboard> pasteboardWithName(const std::string& name, bool create);
  // Deletes the named pasteboard; objects still held read as empty and ignore writes.
  static void removePasteboardWithName(const std::string& name);

  const std::string& name() const { return name_; }

  // Recorded with the pasteboard; every named pasteboard is kept on disk either way.
  bool persistent() const;
  void setPersistent(bool persistent);

  // Counts changes; starts at 0 and grows by one per write.
  std::int64_t changeCount() const;

  std::vector<Item> items() const;
  void setItems(std::vector<Item> items);
  void addItems(const std::vector<Item>& items);
  std::size_t numberOfItems() const;
  // Types of the first item.
  std::vector<std::string> pasteboardTypes() const;

  // The first item's data of `type`; nothing when absent.
  std::optional<ns::Data> dataForPasteboardType(const std::string& type) const;
  // Replaces the contents with one item holding `data` as `type`.
  void setData(const ns::Data& data, const std::string& type);

  // The first item's text; nothing when it has none.
  std::optional<std::string> string() const;
  void setString(const std::string& text);

  // Where problems are told (a pasteboard file that cannot be read or written). By default a line
  // on standard error; tests capture them. An empty function restores the default.
  static void setProblemHandler(std::function<void(const std::string&)> handler);

  // Forgets every pasteboard object of the process (the general one is emptied), as a restart
  // would; named pasteboards are read again from their files.
  static void resetForTesting();

  struct State {
    bool persistent = false;
    std::int64_t changeCount = 0;
    std::vector<Item> items;
  };

  // Use the static factories; public for std::make_shared.
  Pasteboard(std::string name, std::string file);

 private:
  State load() const;
  void change(const std::function<void(State&)>& edit);

  std::string name_;
  std::string file_;  // empty for the general pasteboard
  mutable std::mutex mutex_;
  State memory_;  // the general pasteboard's contents
  bool removed_ = false;
  mutable bool damageReported_ = false;
};

}  // namespace dev
