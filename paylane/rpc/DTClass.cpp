/*
 * Keeps a process-wide table from class name to record and answers questions about inheritance.
 * Records point to their superclasses, and isSubclassOf and elementClassFor follow those pointers
 * upwards. The built-in records made here are not freed, so references to them stay valid. A mutex
 * guards the table but not the contents of the records.
 */
#include "paylane/rpc/DTClass.h"

#include <mutex>
#include <unordered_map>

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, const DTClass*, std::less<>> classes;
};

Registry& registry() {
  static auto* r = new Registry();  // lives for the process, as class records do
  return *r;
}

// Without a create function createInstance gives nullptr; of the built-in records, NSObject alone
// passes one.
const DTClass& builtIn(const char* name, const DTClass* super, std::function<ns::ObjectPtr()> create = {}) {
  auto* cls = new DTClass(name, super, std::move(create));
  DTClass::registerClass(*cls);
  return *cls;
}

}  // namespace

bool DTClass::isSubclassOf(const DTClass& other) const {
  for (const DTClass* c = this; c; c = c->superclass_) {
    // Compares addresses, not names, and starts at this, so a class counts as its own subclass.
    if (c == &other) return true;
  }
  return false;
}

std::optional<const DTClass*> DTClass::elementClassFor(std::string_view property) const {
  for (const DTClass* c = this; c; c = c->superclass_) {
    auto it = c->elementClasses_.find(property);
    // The nearest class wins. A stored nullptr is an answer too and ends the search, whereas
    // nullopt means that no class in the chain had an entry.
    if (it != c->elementClasses_.end()) return it->second;
  }
  return std::nullopt;
}

const DTClass* DTClass::named(std::string_view name) {
  // The built-in records register themselves on first use.
  NSObject(), NSString(), NSNumber(), NSArray(), NSDictionary(), NSDate();
  auto& r = registry();
  // Locked after the built-in calls above, because their registration takes this same mutex, which
  // is not recursive.
  std::lock_guard lock(r.mutex);
  auto it = r.classes.find(name);
  return it == r.classes.end() ? nullptr : it->second;
}

void DTClass::registerClass(const DTClass& cls) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.classes[cls.name()] = &cls;
}

const DTClass& DTClass::NSObject() {
  static const DTClass& cls = builtIn("NSObject", nullptr, [] { return std::make_shared<ns::Object>(); });
  return cls;
}
const DTClass& DTClass::NSString() {
  // Calling NSObject() here makes the root record exist before its child points to it.
  static const DTClass& cls = builtIn("NSString", &NSObject());
  return cls;
}
const DTClass& DTClass::NSNumber() {
  static const DTClass& cls = builtIn("NSNumber", &NSObject());
  return cls;
}
const DTClass& DTClass::NSArray() {
  static const DTClass& cls = builtIn("NSArray", &NSObject());
  return cls;
}
const DTClass& DTClass::NSDictionary() {
  static const DTClass& cls = builtIn("NSDictionary", &NSObject());
  return cls;
}
const DTClass& DTClass::NSDate() {
  static const DTClass& cls = builtIn("NSDate", &NSObject());
  return cls;
}

const DTClass* dtClassOf(const ns::Object& object) {
  if (auto* model = dynamic_cast<const DTModel*>(&object)) return &model->modelClass();
  return nullptr;
}

namespace dt_detail {

void raiseNullIntoScalar(const std::string& property) {
  throw ns::Exception("NSInvalidArgumentException",
                    "[<NSObject> setValue:forKey:]: the null object cannot be set for the scalar key " + property + ".");
}

}  // namespace dt_detail
