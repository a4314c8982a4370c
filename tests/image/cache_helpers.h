// Shared by the cache tests: a fresh temporary folder per test and a bounded wait for work that
// background threads finish (real file I/O).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace cachetest {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Polls `done` until it holds or `limit` of real time passed.
bool waitFor(const std::function<bool()>& done,
             std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

// Files in a folder (names only), empty when it is missing.
std::vector<std::string> listFolder(const std::string& path);

// A key-value store made in `folder` by another writer of its format (not TQKVStorage): the
// manifest table, then the statements `rows` against it. Throws when SQLite refuses.
void writeStoreAsAnotherWriter(const std::string& folder, const std::string& rows);

}  // namespace cachetest
