/*
 * Writes a model's properties to a keyed archiver and reads them back, using the cached property
 * list of the object's class. Both directions apply the same name filter, so a name skipped when
 * encoding is also skipped when decoding under the same configuration.
 */
#include "modelmap/MappingState.h"
#include "modelmap/NSObject+TQCoding.h"

namespace TQCoding {

namespace {

bool skipped(const modelmap::ClassInfo& cls, const std::string& name) {
  auto allowed = modelmap::totalNames(cls, modelmap::kAllowedCoding);
  auto ignored = modelmap::totalNames(cls, modelmap::kIgnoredCoding);
  auto has = [&](const modelmap::NameList& names) {
    for (const std::string& n : names)
      if (n == name) return true;
    return false;
  };
  // An empty allowed list means no restriction, and an ignored name loses even if it is also
  // allowed. With allowed {a, b} and ignored {b}, only a is archived.
  return (!allowed->empty() && !has(*allowed)) || has(*ignored);
}

}  // namespace

void vz_encode(const modelmap::Model& object, ns::KeyedArchiver& coder) {
  const modelmap::ClassInfo& cls = object.modelClass();
  for (const modelmap::MappedProperty& mapped : *modelmap::mappedProperties(cls)) {
    const TQProperty& property = *mapped.property;
    if (skipped(cls, property.name())) continue;
    ns::Value value = property.valueForObject(object);
    if (!value.isNil()) coder.encodeObject(value, property.name());
  }
}

void vz_decode(modelmap::Model& object, ns::KeyedUnarchiver& coder) {
  const modelmap::ClassInfo& cls = object.modelClass();
  for (const modelmap::MappedProperty& mapped : *modelmap::mappedProperties(cls)) {
    const TQProperty& property = *mapped.property;
    if (skipped(cls, property.name())) continue;
    ns::Value value = coder.decodeObjectForKey(property.name());
    if (value.isNil()) value = coder.decodeObjectForKey("_" + property.name());
    // Nothing was found under either name, so the property keeps the value the object already has.
    if (value.isNil()) continue;
    try {
      property.setValue(value, object);
    } catch (const modelmap::PropertyError&) {
      // An archive from another version of the class: keep what fits.
    }
  }
}

}  // namespace TQCoding
