/*
 * Gives the cache tests a scratch folder that lives as long as its object, a polling wait, a
 * folder listing and a hand-made SQLite store. Setup failures throw, so a test stops early, while
 * cleanup and listing put up with a missing folder.
 */
#include "tests/image/cache_helpers.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <thread>


namespace cachetest {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tqcache-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, hence the mutable buffer.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // One last look counts work that finished during the final sleep.
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::vector<std::string> listFolder(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

void writeStoreAsAnotherWriter(const std::string& folder, const std::string& rows) {
  std::filesystem::create_directories(folder + "/data");
  sqlite3* db = nullptr;
  if (sqlite3_open((folder + "/manifest.sqlite").c_str(), &db) != SQLITE_OK) {
    // SQLite may hand back a handle even when opening fails, and it still has to be closed.
    sqlite3_close(db);
    throw std::runtime_error("cannot open the database");
  }
  // A second call on the same folder throws, because the table already exists.
  const std::string script =
      "pragma journal_mode = wal; create table manifest (key text, filename text, size integer, "
      "inline_data blob, modification_time integer, last_access_time integer, extended_data blob, "
      "primary key(key)); " + rows;
  char* error = nullptr;
  int result = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &error);
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (result != SQLITE_OK) throw std::runtime_error("sqlite: " + message);
}

}  // namespace cachetest
