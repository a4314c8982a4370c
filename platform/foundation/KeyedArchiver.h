// Keyed archives: turning a dynamic value (dictionaries, arrays, strings, numbers, dates, data,
// null, and objects that encode themselves through a coder) into bytes and back. The bytes are a
// binary property list marked as this system's own archive; only this system reads them (archives
// written earlier in the XML form still read back). Foreign,
// corrupt or unknown-class data unarchives to nil, never a crash.
// Not an interchange format, and object identity is not kept: an object referenced twice comes
// back as two equal objects.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace ns {

class KeyedArchiver;
class KeyedUnarchiver;

// An object that can be archived. Decoding goes through a factory registered under the object's
// className() (see KeyedUnarchiver::registerClass).
class Coding {
 public:
  virtual ~Coding() = default;
  virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
};

class KeyedArchiver {
 public:
  // The archive of `root`; nullopt with an error when something inside cannot be archived (nil
  // at the top, an object that is not Coding, nesting deeper than the limit).
  static std::optional<Data> archivedDataWithRootObject(const Value& root, Error* error = nullptr);

  // Used by Coding objects inside encodeWithCoder. A nil object leaves the key out.
  void encodeObject(const Value& object, const std::string& key);
  void encodeBool(bool value, const std::string& key);
  void encodeInt(int value, const std::string& key);
  void encodeInteger(long long value, const std::string& key);
  void encodeInt64(std::int64_t value, const std::string& key);
  void encodeFloat(float value, const std::string& key);
  void encodeDouble(double value, const std::string& key);

 private:
  KeyedArchiver() = default;
  Value encode(const Value& value);

  Dictionary* fields_ = nullptr;  // the object being encoded
  int depth_ = 0;
  std::optional<std::string> failure_;
};

class KeyedUnarchiver {
 public:
  // Rebuilds an object from the fields of its archive; nullptr rejects the archive.
  using Factory = std::function<std::shared_ptr<Object>(KeyedUnarchiver& coder)>;

  // The value archived in `data`, or nil for anything else (foreign, corrupt, unknown classes).
  static Value unarchiveObjectWithData(const Data& data);

  // Classes that may be decoded, by className(). Registering a name again replaces its factory.
  static void registerClass(const std::string& className, Factory factory);
  static void unregisterClass(const std::string& className);
  // Registers T, built by a static T::initWithCoder(KeyedUnarchiver&) returning shared_ptr<T>.
  template <class T>
  static void registerClass(const std::string& className) {
    registerClass(className, [](KeyedUnarchiver& coder) -> std::shared_ptr<Object> {
      return T::initWithCoder(coder);
    });
  }

  // Used by factories. A missing key or a value of another type reads as nil, 0 or NO.
  bool containsValueForKey(const std::string& key) const;
  Value decodeObjectForKey(const std::string& key);
  template <class T>
  std::shared_ptr<T> decodeObjectOfClass(const std::string& key) {
    return decodeObjectForKey(key).asObject<T>();
  }
  bool decodeBoolForKey(const std::string& key) const;
  int decodeIntForKey(const std::string& key) const;
  long long decodeIntegerForKey(const std::string& key) const;
  std::int64_t decodeInt64ForKey(const std::string& key) const;
  float decodeFloatForKey(const std::string& key) const;
  double decodeDoubleForKey(const std::string& key) const;

 private:
  KeyedUnarchiver() = default;
  Value decode(const Value& archived);
  const Value& field(const std::string& key) const;

  const Dictionary* fields_ = nullptr;  // the object being decoded
  int depth_ = 0;
  bool failed_ = false;
};

}  // namespace ns
