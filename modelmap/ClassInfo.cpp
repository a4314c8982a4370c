/*
 * Holds the process-wide table of class records and works out the class of a dynamic value from
 * it. Registration and lookup by name first run foundation(), which creates the platform records
 * once, and then use the table under its mutex. Records are not removed, so pointers to them stay
 * valid after the lock is released, and classes are compared by address. Class tests find a
 * value's record with classOf() and climb its superclass chain. The functions at the end give out
 * the lock, counters and flag that the mapping code shares.
 */
#include "modelmap/ClassInfo.h"

#include <map>
#include <mutex>

#include "modelmap/ClassBuilder.h"
#include "modelmap/MappingState.h"
#include "modelmap/Model.h"
#include "modelmap/URLObject.h"
#include "platform/foundation/Error.h"

namespace modelmap {

namespace {

// The mutex guards the map. std::less<> allows a lookup by string_view without building a string.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<ClassInfo>, std::less<>> classes;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: records outlive every static user
  return *r;
}

// The platform classes, made once, before any model registers.
struct FoundationClasses {
  const ClassInfo* NSObject;
  const ClassInfo* NSNull;
  const ClassInfo* NSManagedObject;
  const ClassInfo* NSURL;
  const ClassInfo* NSDate;
  const ClassInfo* NSValue;
  const ClassInfo* NSNumber;
  const ClassInfo* NSDecimalNumber;
  const ClassInfo* NSData;
  const ClassInfo* NSMutableData;
  const ClassInfo* NSError;
  const ClassInfo* NSArray;
  const ClassInfo* NSMutableArray;
  const ClassInfo* NSDictionary;
  const ClassInfo* NSMutableDictionary;
  const ClassInfo* NSString;
  const ClassInfo* NSMutableString;
  const ClassInfo* NSAttributedString;
};

// Adds an empty slot first and fills it only if the name was new. With a duplicate name the passed
// record is destroyed on return, and the caller gets the one already there.
const ClassInfo& insert(std::unique_ptr<ClassInfo> info) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto [it, inserted] = r.classes.try_emplace(info->name(), nullptr);
  if (inserted) it->second = std::move(info);
  return *it->second;
}

// Calls insert() directly because registerClass() would call foundation() again while its static
// is still being made. The null factory makes makeInstance() return nullptr for these classes.
const ClassInfo* platformClass(const char* name, const ClassInfo* superclass) {
  return &insert(std::make_unique<ClassInfo>(name, superclass, std::vector<PropertyDecl>{},
                                             ClassHooks{}, nullptr));
}

const FoundationClasses& foundation() {
  // The static makes concurrent first callers wait for one complete set. A superclass must be
  // created above its subclasses, since its pointer is passed to them.
  static const FoundationClasses f = [] {
    FoundationClasses c{};
    c.NSObject = platformClass("NSObject", nullptr);
    c.NSNull = platformClass("NSNull", c.NSObject);
    c.NSManagedObject = platformClass("NSManagedObject", c.NSObject);
    c.NSURL = platformClass("NSURL", c.NSObject);
    c.NSDate = platformClass("NSDate", c.NSObject);
    c.NSValue = platformClass("NSValue", c.NSObject);
    c.NSNumber = platformClass("NSNumber", c.NSValue);
    c.NSDecimalNumber = platformClass("NSDecimalNumber", c.NSNumber);
    c.NSData = platformClass("NSData", c.NSObject);
    c.NSMutableData = platformClass("NSMutableData", c.NSData);
    c.NSError = platformClass("NSError", c.NSObject);
    c.NSArray = platformClass("NSArray", c.NSObject);
    c.NSMutableArray = platformClass("NSMutableArray", c.NSArray);
    c.NSDictionary = platformClass("NSDictionary", c.NSObject);
    c.NSMutableDictionary = platformClass("NSMutableDictionary", c.NSDictionary);
    c.NSString = platformClass("NSString", c.NSObject);
    c.NSMutableString = platformClass("NSMutableString", c.NSString);
    c.NSAttributedString = platformClass("NSAttributedString", c.NSObject);
    // Every class refers to its superclass's keys when writing dictionaries, unless it says not to.
    c.NSObject->state().referenceReplacedKey = true;
    return c;
  }();
  return f;
}

}  // namespace

// Texts are built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
std::string PropertyDecl::attributeText() const {
  // Other properties have their text ready. For a nested model the call to nestedClass() may
  // register that class on first use; the text is built anew on each call, such as
  // T@"TQPingModel",&,N,V_ping.
  if (!nestedClass) return attributes;
  std::string text = "T";
  text += detail::objectCode(nestedClass().name());
  text += ",&,N,V_";
  text += name;
  return text;
}

namespace detail {

// Wraps the name in the object code, so NSString becomes @"NSString" with the quotes included.
std::string objectCode(std::string_view className) {
  std::string code = "@\"";
  code += className;
  code += '"';
  return code;
}

// The value's class is null for nil, hence the fallback word. A text written to an int property
// count reports a value of class NSMutableString.
void throwUnfit(const Model& object, const std::string& property, const ns::Value& value) {
  const ClassInfo* valueClass = ClassInfo::classOf(value);
  std::string reason = "[<";
  reason += object.className();
  reason += "> setValue:forKey:]: a value of class ";
  reason += valueClass ? valueClass->name() : std::string("nil");
  reason += " does not fit the property ";
  reason += property;
  throw PropertyError(reason);
}

}  // namespace detail

ClassInfo::ClassInfo(std::string name, const ClassInfo* superclass,
                     std::vector<PropertyDecl> properties, ClassHooks hooks,
                     std::function<std::shared_ptr<Model>()> factory)
    : name_(std::move(name)),
      superclass_(superclass),
      properties_(std::move(properties)),
      hooks_(std::move(hooks)),
      factory_(std::move(factory)),
      state_(std::make_unique<State>()) {}

// Defined here and not in the header, where State is only declared: destroying the unique_ptr
// needs the complete type.
ClassInfo::~ClassInfo() = default;

// A class counts as a subclass of itself. NSDecimalNumber climbs through NSNumber and NSValue to
// NSObject, so it matches all four.
bool ClassInfo::isSubclassOfClass(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c; c = c->superclass_)
    if (c == &other) return true;
  return false;
}

const ClassInfo& ClassInfo::registerClass(std::unique_ptr<ClassInfo> info) {
  foundation();  // the platform classes come first
  return insert(std::move(info));
}

const ClassInfo* ClassInfo::named(std::string_view name) {
  // Must come before the lock: on first use it inserts records under the same mutex, which is not
  // recursive.
  foundation();
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.classes.find(name);
  return it == r.classes.end() ? nullptr : it->second.get();
}

const ClassInfo* ClassInfo::classOf(const ns::Value& value) {
  const FoundationClasses& f = foundation();
  switch (value.kind()) {
    case ns::ValueKind::Nil:
      return nullptr;
    case ns::ValueKind::Null:
      return f.NSNull;
    case ns::ValueKind::Bool:
    case ns::ValueKind::Integer:
    case ns::ValueKind::Unsigned:
    case ns::ValueKind::Double:
    case ns::ValueKind::Float:
      return f.NSNumber;
    case ns::ValueKind::Decimal:
      return f.NSDecimalNumber;
    case ns::ValueKind::String:
      // Strings report the mutable class, so a test for NSString succeeds through the superclass,
      // while comparing the result with NSString by address does not.
      return f.NSMutableString;
    case ns::ValueKind::Data:
      return f.NSMutableData;
    case ns::ValueKind::Date:
      return f.NSDate;
    case ns::ValueKind::Array:
      return f.NSMutableArray;
    case ns::ValueKind::Dictionary:
      return f.NSMutableDictionary;
    case ns::ValueKind::Object: {
      ns::ObjectPtr object = value.asObject();
      // Models, URL objects and errors are recognised by C++ type. Other objects are looked up by
      // their class name, and an unregistered name counts as plain NSObject.
      if (auto model = std::dynamic_pointer_cast<Model>(object)) return &model->modelClass();
      if (std::dynamic_pointer_cast<URLObject>(object)) return f.NSURL;
      if (std::dynamic_pointer_cast<ns::Error>(object)) return f.NSError;
      const ClassInfo* named = ClassInfo::named(object->className());
      return named ? named : f.NSObject;
    }
  }
  return nullptr;
}

bool ClassInfo::isKindOfClass(const ns::Value& value, const ClassInfo& cls) {
  // nil has no class, so the answer is false even for NSObject.
  const ClassInfo* c = classOf(value);
  return c && c->isSubclassOfClass(cls);
}

// Any of these accessors may be the first call in the process; each goes through foundation(), so
// the records exist before one is returned.
const ClassInfo& ClassInfo::NSObject() { return *foundation().NSObject; }
const ClassInfo& ClassInfo::NSNull() { return *foundation().NSNull; }
const ClassInfo& ClassInfo::NSManagedObject() { return *foundation().NSManagedObject; }
const ClassInfo& ClassInfo::NSURL() { return *foundation().NSURL; }
const ClassInfo& ClassInfo::NSDate() { return *foundation().NSDate; }
const ClassInfo& ClassInfo::NSValue() { return *foundation().NSValue; }
const ClassInfo& ClassInfo::NSNumber() { return *foundation().NSNumber; }
const ClassInfo& ClassInfo::NSDecimalNumber() { return *foundation().NSDecimalNumber; }
const ClassInfo& ClassInfo::NSData() { return *foundation().NSData; }
const ClassInfo& ClassInfo::NSMutableData() { return *foundation().NSMutableData; }
const ClassInfo& ClassInfo::NSError() { return *foundation().NSError; }
const ClassInfo& ClassInfo::NSArray() { return *foundation().NSArray; }
const ClassInfo& ClassInfo::NSMutableArray() { return *foundation().NSMutableArray; }
const ClassInfo& ClassInfo::NSDictionary() { return *foundation().NSDictionary; }
const ClassInfo& ClassInfo::NSMutableDictionary() { return *foundation().NSMutableDictionary; }
const ClassInfo& ClassInfo::NSString() { return *foundation().NSString; }
const ClassInfo& ClassInfo::NSMutableString() { return *foundation().NSMutableString; }
const ClassInfo& ClassInfo::NSAttributedString() { return *foundation().NSAttributedString; }

// Recursive, so a thread that holds it can lock it again in a nested call. It is never destroyed
// and stays usable while statics are torn down at exit.
std::recursive_mutex& mappingMutex() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

// Returned by reference so that callers can read and advance it. It is not atomic, so threads that
// share it need a common lock.
unsigned long& propertiesGeneration() {
  static unsigned long g = 1;
  return g;
}

// One counter for each kind, used directly as the index: the values of NameListKind must stay
// within 0 to 3, and a further kind needs a larger array.
unsigned long& totalsGeneration(NameListKind kind) {
  static unsigned long g[4] = {1, 1, 1, 1};
  return g[kind];
}

// Atomic, unlike the counters above, so it can be read without a lock. It starts as false.
std::atomic<bool>& anyNewValueCallback() {
  static std::atomic<bool> any{false};
  return any;
}

}  // namespace modelmap
