// The keychain's file: reading it when it changed, writing it atomically with mode 0600, and
// keeping an unreadable file aside instead of overwriting it. Used by Keychain only; it knows
// nothing of matching or status rules beyond its own I/O.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/security/Keychain.h"

namespace sec {

class KeychainFile {
 public:
  // Brings the cached items in line with the file at `path` (a missing file holds no items).
  // A file that does not parse is reported once and counts as empty; errSecNotAvailable when the
  // file exists but cannot be read.
  OSStatus load(const std::string& path);
  const std::vector<KeychainAttributes>& items() const { return items_; }

  // Writes `items` to `path` through a temporary file and a rename, then caches them. A corrupt
  // file found by `load` is first renamed with a ".corrupt" suffix. errSecParam when an item
  // cannot be stored (text that is not UTF-8), errSecIO when writing fails; the cache is then
  // unchanged.
  OSStatus save(const std::string& path, std::vector<KeychainAttributes> items);

  // Drops the cache, so the next load reads the file again.
  void forget();

 private:
  struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const Identity&) const = default;
  };

  bool loaded_ = false;
  bool corrupt_ = false;
  std::string path_;
  Identity identity_;
  std::vector<KeychainAttributes> items_;
};

}  // namespace sec
