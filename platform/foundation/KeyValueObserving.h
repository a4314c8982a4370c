// Key-value observing: an object announces changes of its named properties ("isFinished",
// "contentOffset", ...) and observers registered for a key hear them with the old and new values
// they asked for, a prior notice before the change where asked, and the current value at once where
// asked. Notices run synchronously on the thread that makes the change, outside the object's locks;
// an observer removed before a notice starts is not called by it. Objects that announce changes
// derive from KeyValueObservable and bracket each change with willChange/didChange (or call
// changeValueForKey, which does both around a setter).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ns {

// Options of an observation, in the platform's numbering.
enum KeyValueObservingOptions : unsigned {
  KeyValueObservingOptionNew = 1,
  KeyValueObservingOptionOld = 2,
  KeyValueObservingOptionInitial = 4,
  KeyValueObservingOptionPrior = 8,
};

struct KeyValueChange {
  Value oldValue;  // nil unless Old was asked (or on an Initial notice)
  Value newValue;  // nil unless New was asked; nil on a prior notice
  bool isPrior = false;
};

// A value that is not an ns::Value kind (a point, a size, an enum) travels boxed.
template <class T>
class KeyValueBox : public Object {
 public:
  explicit KeyValueBox(T value) : value(std::move(value)) {}
  std::string className() const override { return "NSValue"; }
  T value;
};
template <class T>
Value boxKeyValue(T value) {
  return Value(
      std::static_pointer_cast<Object>(std::make_shared<KeyValueBox<T>>(std::move(value))));
}
// The boxed value, or `fallback` for nil or another type.
template <class T>
T unboxKeyValue(const Value& value, T fallback = T()) {
  auto box = value.asObject<KeyValueBox<T>>();
  return box ? box->value : fallback;
}

class KeyValueObservable {
 public:
  using Handler = std::function<void(const std::string& keyPath, const KeyValueChange& change)>;

  KeyValueObservable() = default;
  virtual ~KeyValueObservable() = default;
  KeyValueObservable(const KeyValueObservable&) = delete;
  KeyValueObservable& operator=(const KeyValueObservable&) = delete;

  // Registers `handler` for `keyPath` under the `observer` tag (any address naming the observer).
  // With Initial the handler hears the current value before this returns.
  void addObserver(const void* observer, const std::string& keyPath, unsigned options,
                   Handler handler);
  // Removes the observer's registrations for the key (all keys when `keyPath` is empty). After it
  // returns no notice starts for them; one already running on another thread may finish.
  void removeObserver(const void* observer, const std::string& keyPath = {});
  std::size_t observationCount() const;

  // Brackets a change; pairs may nest for one key (the outermost old value counts).
  void willChangeValueForKey(const std::string& key);
  void didChangeValueForKey(const std::string& key);
  // willChange, the change, didChange.
  void changeValueForKey(const std::string& key, const std::function<void()>& change);
  // A change already made, announced with the values it went between (for state changed under a
  // lock that notices must not run under): a prior notice, then the change.
  void announceChange(const std::string& key, const Value& oldValue, const Value& newValue);

 protected:
  // The current value of an observed key, for old and new values. Subclasses answer their keys.
  virtual Value valueForObservedKey(const std::string& key) const;

 private:
  struct Registration {
    const void* observer;
    std::string keyPath;
    unsigned options;
    Handler handler;
    std::shared_ptr<bool> active;
  };
  std::vector<Registration> registrationsFor(const std::string& key) const;
  static bool stillActive(const Registration& registration);

  mutable std::mutex kvoMutex_;
  std::vector<Registration> registrations_;
  // Old values of changes in progress, per key, one per nesting level.
  std::map<std::string, std::vector<Value>> pendingOld_;
};

}  // namespace ns
