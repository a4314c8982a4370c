// User defaults: a small per-app store of property-list values kept in one file of the app home
// (Library/Preferences/<bundle identifier>.plist), read when the store is made and written by
// `synchronize`. Lookups search the app's own values, then the global ones ("AppleLanguages"),
// then the registration domain (defaults registered at start-up, never written).
// Typed getters read a value of the wrong type as absent. Safe from any thread.
// Not for secrets (see the keychain) or large data (see the file manager).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ns {

class UserDefaults : public Object {
 public:
  // The store of the current app home and main bundle. When either changes (a test's fresh home,
  // a reinstall), the next call gives a store for the new file.
  static std::shared_ptr<UserDefaults> standardUserDefaults();
  static std::shared_ptr<UserDefaults> standard() { return standardUserDefaults(); }
  // Writes pending changes of the shared store and lets it go; the next standardUserDefaults()
  // reads the file again, as a new process would.
  static void resetStandardUserDefaults();

  // A store kept in `file`. A missing file starts empty; an unreadable or corrupt one starts
  // empty too, with a log line, and is moved aside to "<file>.corrupt" so nothing is overwritten
  // unseen.
  explicit UserDefaults(std::string file);

  const std::string& filePath() const { return file_; }

  // nil when no domain has the key.
  Value objectForKey(const std::string& key) const;
  // A string, or a number's text; nullopt for anything else.
  std::optional<std::string> stringForKey(const std::string& key) const;
  // Numbers, and strings converted as the platform converts them; 0 / NO for anything else.
  long long integerForKey(const std::string& key) const;
  bool boolForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  float floatForKey(const std::string& key) const;
  // nil unless the value has that type.
  Value arrayForKey(const std::string& key) const;
  Value dictionaryForKey(const std::string& key) const;
  std::optional<Data> dataForKey(const std::string& key) const;

  // Sets the app's value; nil removes it. A value that is not a property list (null, objects,
  // unsigned integers above the signed range...) is refused with a log line and false.
  bool setObject(const Value& value, const std::string& key);
  void setBool(bool value, const std::string& key) { setObject(Value(value), key); }
  void setInteger(long long value, const std::string& key) { setObject(Value(value), key); }
  void setDouble(double value, const std::string& key) { setObject(Value(value), key); }
  void setFloat(float value, const std::string& key) { setObject(Value(value), key); }
  void removeObjectForKey(const std::string& key);

  // Adds to the registration domain (later registrations replace earlier keys). Not persisted.
  void registerDefaults(const Dictionary& defaults);
  // Every key of every domain, the app's values winning.
  Dictionary dictionaryRepresentation() const;

  // Writes the app's values to the file when they changed, atomically (a temporary file renamed
  // into place). False when the write failed; the changes stay pending.
  bool synchronize();

  std::string className() const override { return "NSUserDefaults"; }

 private:
  void load();
  Value globalValue(const std::string& key) const;

  const std::string file_;
  mutable std::mutex mutex_;
  Dictionary values_;
  Dictionary registered_;
  bool dirty_ = false;
};

}  // namespace ns
