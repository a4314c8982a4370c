// Internals of the model mapping shared by its source files: the one lock around every mapping
// cache and every piece of state kept with a class, and the per-class property list ready for
// conversion. Not for use outside modelmap/.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "modelmap/ClassInfo.h"
#include "modelmap/TQProperty.h"
#include "platform/foundation/Error.h"

namespace modelmap {

enum NameListKind { kAllowed = 0, kIgnored = 1, kAllowedCoding = 2, kIgnoredCoding = 3 };

// A property as one mapped class sees it: the key paths and element class stored for that class
// when its list was built, kept beside the shared TQProperty so conversions need no lookups.
struct MappedProperty {
  TQProperty* property;
  std::vector<TQKeyPath> keyPaths;
  const ClassInfo* elementClass;
};
using MappedList = std::vector<MappedProperty>;
using NameListPtr = std::shared_ptr<const NameList>;

struct ClassInfo::State {
  // Configuration stored by the setup functions.
  std::optional<ns::Dictionary> replacedKeys;
  std::function<ns::Value(const std::string&)> replacedKey121;
  std::optional<ClassMap> objectClassInArray;
  std::function<ns::Value(Model&, const ns::Value&, const TQProperty&)> newValueFromOldValue;
  std::optional<NameList> nameLists[4];
  std::optional<bool> referenceReplacedKey;
  std::shared_ptr<ns::Error> error;
  // Caches, valid while their generation matches the global one.
  std::shared_ptr<const MappedList> properties;
  unsigned long propertiesGeneration = 0;
  NameListPtr totals[4];
  unsigned long totalsGeneration[4] = {};
};

// Recursive, because class hooks run under it and may ask the mapping about other classes.
std::recursive_mutex& mappingMutex();
// Bumping a generation empties the matching cache of every class at once.
unsigned long& propertiesGeneration();
unsigned long& totalsGeneration(NameListKind kind);
// Whether any class has stored a new-value callback (spares conversions the chain walk).
std::atomic<bool>& anyNewValueCallback();

// The property list of a mapped class with what that class stored in each property.
std::shared_ptr<const MappedList> mappedProperties(const ClassInfo& cls);
NameListPtr totalNames(const ClassInfo& cls, NameListKind kind);
// The new value that a hook gives for one property, or nullopt when no hook answers.
std::optional<ns::Value> newValueAnswer(const ClassInfo& cls, Model& object,
                                        const ns::Value& oldValue, const TQProperty& property);

}  // namespace modelmap
