/*
 * Turns a list of keychain items into a JSON document on disk and back, and keeps the last list
 * read or written in memory. `load` compares the file's stat data with the remembered identity and
 * parses again only when they differ; `save` serialises a new list, writes it and then adopts it
 * as the cache. The two share the cached path, identity and corrupt flag, and a damaged file is
 * set aside only if `load` has seen it, so load a path before saving to it. Nothing here locks, so
 * calls on one object must not overlap.
 */
#include "platform/security/KeychainFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"

namespace sec {
namespace {

using nlohmann::json;

// A keychain file this large is not one we wrote.
constexpr off_t kMaxFileSize = 64 << 20;
// Written into the document and required to be equal on reading, so raising it makes `parse`
// reject files that carry the old number.
constexpr int kFormat = 1;

void report(const std::string& line) { std::fprintf(stderr, "Keychain: %s\n", line.c_str()); }

struct AccessibilityName {
  Accessibility value;
  const char* name;
};
// The stored spellings, used in both directions. A new enumerator needs a row here, or `toJson`
// writes no "accessible" member for it; changing a spelling makes existing files that use it count
// as corrupt.
constexpr AccessibilityName kAccessibilityNames[] = {
    {Accessibility::whenUnlocked, "whenUnlocked"},
    {Accessibility::afterFirstUnlock, "afterFirstUnlock"},
    {Accessibility::always, "always"},
    {Accessibility::whenPasscodeSetThisDeviceOnly, "whenPasscodeSetThisDeviceOnly"},
    {Accessibility::whenUnlockedThisDeviceOnly, "whenUnlockedThisDeviceOnly"},
    {Accessibility::afterFirstUnlockThisDeviceOnly, "afterFirstUnlockThisDeviceOnly"},
    {Accessibility::alwaysThisDeviceOnly, "alwaysThisDeviceOnly"},
};

// Unset fields get no member, which `fromJson` reads back as unset; an empty account or label is
// written as "" and so stays distinct from an absent one.
json toJson(const KeychainAttributes& item) {
  json j = json::object();
  j["class"] = "genericPassword";
  // Text and bytes go under different members, so reading restores the alternative that was
  // stored.
  if (item.service) {
    if (const auto* text = std::get_if<std::string>(&*item.service)) {
      j["service"] = *text;
    } else {
      j["serviceData"] = ns::base64::encode(std::get<ns::Data>(*item.service));
    }
  }
  if (item.account) j["account"] = *item.account;
  if (item.accessGroup) j["accessGroup"] = *item.accessGroup;
  if (item.generic) j["generic"] = ns::base64::encode(*item.generic);
  if (item.label) j["label"] = *item.label;
  if (item.description) j["description"] = *item.description;
  if (item.accessible) {
    for (const auto& entry : kAccessibilityNames) {
      if (entry.value == *item.accessible) j["accessible"] = entry.name;
    }
  }
  if (item.valueData) j["data"] = ns::base64::encode(*item.valueData);
  return j;
}

// Every member must have the expected type; anything unexpected makes the file corrupt.
std::optional<KeychainAttributes> fromJson(const json& j) {
  // The null default makes an absent class compare unequal, and fetching it as json lets a class
  // of the wrong type be compared instead of throwing.
  if (!j.is_object() || j.value("class", json()) != "genericPassword") return std::nullopt;
  KeychainAttributes item;
  item.itemClass = ItemClass::genericPassword;
  // Both readers return true for an absent member and leave `out` unset; false means a member that
  // is present but unusable.
  auto text = [&](const char* key, std::optional<std::string>& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  auto bytes = [&](const char* key, std::optional<ns::Data>& out) {
    auto it = j.find(key);
    if (it == j.end()) return true;
    if (!it->is_string()) return false;
    out = ns::base64::decode(it->get_ref<const std::string&>());
    return out.has_value();
  };
  std::optional<std::string> serviceText, accessibleName;
  std::optional<ns::Data> serviceData;
  if (!text("service", serviceText) || !bytes("serviceData", serviceData) ||
      !text("account", item.account) || !text("accessGroup", item.accessGroup) ||
      !bytes("generic", item.generic) || !text("label", item.label) ||
      !text("description", item.description) || !text("accessible", accessibleName) ||
      !bytes("data", item.valueData)) {
    return std::nullopt;
  }
  // `toJson` writes one of the two at most, so an item with both is ambiguous and refused.
  if (serviceText && serviceData) return std::nullopt;
  if (serviceText) item.service = *serviceText;
  if (serviceData) item.service = *serviceData;
  if (accessibleName) {
    for (const auto& entry : kAccessibilityNames) {
      if (*accessibleName == entry.name) item.accessible = entry.value;
    }
    // An unknown name fails the item instead of dropping the attribute, which the next save would
    // then erase from the file.
    if (!item.accessible) return std::nullopt;
  }
  return item;
}

// One bad item rejects the whole document: a shortened list would be written back by the next save
// and the bad item lost. `why` counts items from 0, so a bad third entry is reported as item 2.
std::optional<std::vector<KeychainAttributes>> parse(const std::string& text, std::string& why) {
  json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) {
    why = "not JSON";
    return std::nullopt;
  }
  // The object test must come first, because `value` throws on any other JSON type.
  if (!document.is_object() || document.value("format", json()) != kFormat ||
      !document.contains("items") || !document["items"].is_array()) {
    why = "not a keychain document";
    return std::nullopt;
  }
  std::vector<KeychainAttributes> items;
  for (const auto& entry : document["items"]) {
    auto item = fromJson(entry);
    if (!item) {
      why = "item " + std::to_string(items.size()) + " is malformed";
      return std::nullopt;
    }
    items.push_back(std::move(*item));
  }
  return items;
}

// A name next to `path` that no file has yet: "<path>.corrupt", then "<path>.corrupt.1", ...
std::string freeCorruptName(const std::string& path) {
  std::string candidate = path + ".corrupt";
  for (int n = 1; ::access(candidate.c_str(), F_OK) == 0; ++n) {
    candidate = path + ".corrupt." + std::to_string(n);
  }
  return candidate;
}

}  // namespace

OSStatus KeychainFile::load(const std::string& path) {
  struct stat info {};
  Identity now;
  if (::stat(path.c_str(), &info) == 0) {
    // Replacing the file by a rename changes the inode, rewriting it in place the size or time.
    // The time is in nanoseconds: 1.5 s becomes 1500000000.
    now = {true, info.st_dev, info.st_ino, info.st_size,
           static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
  } else if (errno != ENOENT) {
    report("cannot look at " + path + ": " + std::strerror(errno));
    forget();
    return errSecNotAvailable;
  }
  // A corrupt file matches here too, which is why it is not parsed and reported again until it
  // changes.
  if (loaded_ && path == path_ && now == identity_) return errSecSuccess;
  if (!loaded_ || path != path_)
    ns::FileManager::defaultManager().removeAbandonedTemporaryFiles(path);

  std::vector<KeychainAttributes> items;
  bool corrupt = false;
  // A missing file skips this block and is cached as an empty list, with `exists` false until the
  // file appears.
  if (now.exists) {
    std::string text;
    std::string why;
    if (now.size > kMaxFileSize) {
      why = "too large";
    } else {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        report("cannot read " + path + ": " + std::strerror(errno));
        forget();
        return errSecNotAvailable;
      }
      char buffer[16384];
      ssize_t n;
      while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0) {
          if (errno == EINTR) continue;
          report("cannot read " + path + ": " + std::strerror(errno));
          ::close(fd);
          forget();
          return errSecNotAvailable;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        // The file may have grown since `stat`, so the bytes read are bounded as well; `text` ends
        // at most one buffer beyond the limit.
        if (text.size() > static_cast<std::size_t>(kMaxFileSize)) break;
      }
      ::close(fd);
    }
    auto parsed = why.empty() ? parse(text, why) : std::nullopt;
    if (parsed) {
      items = std::move(*parsed);
    } else {
      report(path + " is corrupt (" + why +
             "); its items are not available, and the file will be kept aside before the next "
             "write");
      corrupt = true;
    }
  }
  loaded_ = true;
  corrupt_ = corrupt;
  path_ = path;
  // This identity was taken before reading, so a file replaced during the read differs from it and
  // the next load reads again.
  identity_ = now;
  items_ = std::move(items);
  return errSecSuccess;
}

// Serialising comes first, so text that cannot be stored fails before anything on disk is touched.
OSStatus KeychainFile::save(const std::string& path, std::vector<KeychainAttributes> items) {
  std::string text;
  try {
    json list = json::array();
    for (const auto& item : items) list.push_back(toJson(item));
    // `dump` is the call that throws on invalid UTF-8; building the values does not check them.
    text = json{{"format", kFormat}, {"items", std::move(list)}}.dump(1);
  } catch (const json::exception&) {
    return errSecParam;  // text attributes that are not UTF-8
  }
  text.push_back('\n');

  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);

  // The flag describes `path_`, so saving to another path moves nothing. The rename must precede
  // the write, which would replace the only copy.
  if (corrupt_ && path == path_ && ::access(path.c_str(), F_OK) == 0) {
    const std::string aside = freeCorruptName(path);
    if (::rename(path.c_str(), aside.c_str()) != 0) {
      report("cannot keep the corrupt " + path + " aside: " + std::strerror(errno));
      return errSecIO;
    }
    report("kept the corrupt keychain as " + aside);
    corrupt_ = false;
  }

  // A temporary file (mode 0600 before any byte), flushed, renamed over the keychain: a writer
  // killed at any point leaves the old file or the new one whole.
  ns::IOError ioError;
  if (!ns::FileManager::defaultManager().writeToFile(path, ns::Data(text.begin(), text.end()), true,
                                                     0600, &ioError)) {
    report(ioError.message);
    return errSecIO;
  }

  // The write put a new file in place, so its identity is taken afresh; with the old one the next
  // load would parse what was just saved. If `stat` fails, `exists` stays false and a file found
  // later is read.
  struct stat info {};
  Identity now;
  if (::stat(path.c_str(), &info) == 0) {
    now = {true, info.st_dev, info.st_ino, info.st_size,
           static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
  }
  loaded_ = true;
  corrupt_ = false;
  path_ = path;
  identity_ = now;
  items_ = std::move(items);
  return errSecSuccess;
}

// Clearing `loaded_` alone forces the next read; the other resets make `items()` empty after a
// failed load.
void KeychainFile::forget() {
  loaded_ = false;
  corrupt_ = false;
  path_.clear();
  identity_ = {};
  items_.clear();
}

}  // namespace sec
