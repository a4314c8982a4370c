/*
 * Settings are looked up in layers: values loaded from one property-list file, a computed language
 * list, then defaults registered in memory. The typed getters all go through objectForKey, then
 * convert what it found or turn it down. Changes touch only memory and set a dirty flag, and
 * synchronize later writes the whole dictionary out. Each store guards its data with its own
 * mutex, while the process-wide store sits in a holder with a separate one.
 */
#include "platform/foundation/UserDefaults.h"

#include <filesystem>
#include <system_error>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TextUtils.h"

namespace ns {
namespace {

// The weak pointers let the holder remember the home and bundle without keeping them alive. Once
// either is gone, lock() gives null and no longer matches the current one, so a new object at a
// reused address is not mistaken for the old.
struct Shared {
  std::mutex mutex;
  std::shared_ptr<UserDefaults> standard;
  // What the shared store was made for; another home or main bundle gives another store.
  std::weak_ptr<AppHome> home;
  std::weak_ptr<Bundle> bundle;
};

Shared& shared() {
  // Lives for the process: work still running on queues while the process ends reads settings.
  static auto* instance = new Shared;
  return *instance;
}

// The identifier becomes a file name, so one that is empty, holds a "/" or is "." or ".." is
// passed over for the executable's name. The error_code overload does not throw: a failed read
// gives an empty path, and the name is then "app".
std::string storeName(const Bundle& bundle) {
  if (auto identifier = bundle.bundleIdentifier(); identifier && !identifier->empty() &&
                                                   identifier->find('/') == std::string::npos &&
                                                   *identifier != "." && *identifier != "..")
    return *identifier;
  std::error_code ec;
  std::string executable = std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
  return executable.empty() ? "app" : executable;
}

}  // namespace

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults() {
  std::shared_ptr<AppHome> home = AppHome::current();
  std::shared_ptr<Bundle> bundle = Bundle::mainBundle();
  Shared& s = shared();
  {
    std::lock_guard lock(s.mutex);
    if (s.standard && s.home.lock() == home && s.bundle.lock() == bundle) return s.standard;
  }
  std::string file = home->preferences() + "/" + storeName(*bundle) + ".plist";
  // The lock was released while the path was built, so another thread may have installed a store
  // meanwhile. Comparing paths again keeps that one, and also keeps the present store when a new
  // home or bundle object leads to the same file.
  std::lock_guard lock(s.mutex);
  if (!s.standard || s.standard->filePath() != file)
    s.standard = std::make_shared<UserDefaults>(file);
  s.home = home;
  s.bundle = bundle;
  return s.standard;
}

void UserDefaults::resetStandardUserDefaults() {
  std::shared_ptr<UserDefaults> old;
  {
    Shared& s = shared();
    std::lock_guard lock(s.mutex);
    // Moving the pointer out leaves the holder empty, so the next request builds a new store. The
    // file is written after this lock is released, so threads asking for the shared store do not
    // wait for the disk.
    old = std::move(s.standard);
  }
  if (old) old->synchronize();
}

// Loading takes no lock because no other thread can hold the object during construction.
UserDefaults::UserDefaults(std::string file) : file_(std::move(file)) { load(); }

void UserDefaults::load() {
  FileManager& files = FileManager::defaultManager();
  files.removeAbandonedTemporaryFiles(file_);
  if (!files.fileExistsAtPath(file_)) return;
  Error error;
  Value stored = PropertyList::propertyListWithContentsOfFile(file_, &error);
  if (stored.isDictionary()) {
    values_ = *stored.asDictionary();
    return;
  }
  std::string aside = file_ + ".corrupt";
  // An earlier copy is cleared to make room, so at most the latest unreadable file is kept.
  files.removeItemAtPath(aside);
  bool moved = files.moveItemAtPath(file_, aside);
  // A nil result means reading failed and the error says why; any other value here was read but
  // has a root that is not a dictionary.
  log("User defaults file " + file_ + " is unreadable (" +
      (stored.isNil() ? error.localizedDescription() : std::string("not a dictionary")) +
      "); starting empty" + (moved ? ", the file is kept as " + aside : ""));
}

Value UserDefaults::globalValue(const std::string& key) const {
  if (key == "AppleLanguages") {
    Array languages;
    for (auto& language : Bundle::preferredLanguages())
      languages.push_back(Value(std::move(language)));
    return Value(std::move(languages));
  }
  return {};
}

// Values are returned as copies, since a pointer into the dictionaries would not be protected once
// the lock is gone. With 5 registered and 7 set for a key the result is 7, and removing the 7
// brings back 5. The lock is not held during the global lookup because mutex_ is not recursive.
Value UserDefaults::objectForKey(const std::string& key) const {
  {
    std::lock_guard lock(mutex_);
    if (const Value* value = values_.find(key)) return *value;
  }
  if (Value global = globalValue(key)) return global;
  std::lock_guard lock(mutex_);
  if (const Value* value = registered_.find(key)) return *value;
  return {};
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
  Value value = objectForKey(key);
  if (value.isString()) return *value.asString();
  if (value.isNumber()) return value.stringValue();
  return std::nullopt;
}

long long UserDefaults::integerForKey(const std::string& key) const {
  Value value = objectForKey(key);
  return value.isNumber() || value.isString() ? value.integerValue() : 0;
}

bool UserDefaults::boolForKey(const std::string& key) const {
  Value value = objectForKey(key);
  if (value.isNumber()) return value.boolValue();
  if (const std::string* text = value.asString()) {
    // "YES" and "True" count whatever their ASCII case; other strings count when their integer
    // value is not zero.
    const std::string lower = ns::text::asciiLowercase(*text);
    return lower == "yes" || lower == "true" || value.integerValue() != 0;
  }
  return false;
}

double UserDefaults::doubleForKey(const std::string& key) const {
  Value value = objectForKey(key);
  return value.isNumber() || value.isString() ? value.doubleValue() : 0.0;
}

float UserDefaults::floatForKey(const std::string& key) const {
  Value value = objectForKey(key);
  return value.isNumber() || value.isString() ? value.floatValue() : 0.0f;
}

Value UserDefaults::arrayForKey(const std::string& key) const {
  Value value = objectForKey(key);
  return value.isArray() ? value : Value();
}

Value UserDefaults::dictionaryForKey(const std::string& key) const {
  Value value = objectForKey(key);
  return value.isDictionary() ? value : Value();
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const {
  Value value = objectForKey(key);
  if (const Data* data = value.asData()) return *data;
  return std::nullopt;
}

bool UserDefaults::setObject(const Value& value, const std::string& key) {
  if (value.isNil()) {
    removeObjectForKey(key);
    return true;
  }
  Error error;
  // The encoded data is thrown away; this is a trial run. One value that cannot be encoded would
  // otherwise make every later synchronize fail for the whole store.
  if (!PropertyList::dataWithPropertyList(value, &error)) {
    log("User defaults: refused a value for \"" + key + "\" that is not a property list (" +
        error.localizedDescription() + ")");
    return false;
  }
  std::lock_guard lock(mutex_);
  values_.setObject(key, value);
  dirty_ = true;
  return true;
}

void UserDefaults::removeObjectForKey(const std::string& key) {
  std::lock_guard lock(mutex_);
  // Removing an absent key leaves the flag alone, so it causes no write.
  if (!values_.contains(key)) return;
  values_.removeObjectForKey(key);
  dirty_ = true;
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
  std::lock_guard lock(mutex_);
  registered_.addEntriesFromDictionary(defaults);
}

// Layers are merged from weakest to strongest, the reverse of the lookup order, so that later
// entries replace earlier ones.
Dictionary UserDefaults::dictionaryRepresentation() const {
  Dictionary all;
  {
    std::lock_guard lock(mutex_);
    all = registered_;
  }
  all.setObject("AppleLanguages", globalValue("AppleLanguages"));
  std::lock_guard lock(mutex_);
  all.addEntriesFromDictionary(values_);
  return all;
}

bool UserDefaults::synchronize() {
  // Held through the write, so a change from another thread waits and its dirty flag cannot be
  // cleared by the last step here.
  std::lock_guard lock(mutex_);
  if (!dirty_) return true;
  FileManager& files = FileManager::defaultManager();
  std::string folder = std::filesystem::path(file_).parent_path().string();
  IOError ioError;
  // A bare file name such as "a.plist" has no parent folder to create.
  if (!folder.empty() && !files.createDirectoryAtPath(folder, true, std::nullopt, &ioError)) {
    log("User defaults: cannot make " + folder + ": " + ioError.message);
    return false;
  }
  auto data = PropertyList::dataWithPropertyList(Value(values_));
  if (!data || !files.writeToFile(file_, *data, true, std::nullopt, &ioError)) {
    log("User defaults: cannot write " + file_ + ": " + ioError.message);
    return false;
  }
  dirty_ = false;
  return true;
}

}  // namespace ns
